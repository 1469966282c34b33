// The CUPS side of printer output: present only when the program is built with libcups.
#pragma once

#include <string>
#include <string_view>

#include "kalvoset/base/result.h"

namespace kalvoset::cups {

// Whether the queue ("" = the default queue) exists and the server answers.
Status queue_ready(const std::string& queue);
// Sends bytes to the queue as one raw job.
Status send_raw_job(const std::string& queue, std::string_view bytes);

}  // namespace kalvoset::cups
