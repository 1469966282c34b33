// The CUPS side of printer output: present only when the program is built with libcups.
#pragma once

#include <string>
#include <string_view>

namespace kalvoset::cups {

// Whether the queue ("" = the default queue) exists and the server answers.
bool queue_ready(const std::string& queue, std::string* error);
// Sends bytes to the queue as one raw job.
bool send_raw_job(const std::string& queue, std::string_view bytes, std::string* error);

}  // namespace kalvoset::cups
