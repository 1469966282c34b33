// Font map printing.
#include "screens/map_printing.h"

#include "kalvoset/base/text.h"
#include "kalvoset/console/keys.h"
#include "map_stream.h"
#include "screens/message_line.h"
#include "screens/progress_bar.h"
#include "screens/screen_layout.h"

namespace kalvoset {

namespace {

constexpr int kNameWidth = 30;

}  // namespace

UntilEnd<> MapPrinting::run(const std::string& image) {
  Console& con = con_;
  con.clear(2, 0);
  KALVOSET_TRY_ASSIGN(const int device,
                      con.message_box("-+- Choose the Output Device for the Map File -+-",
                                      {"PRINTER", "DISK", "CANCEL"}));
  if (device != 1 && device != 2) return {};
  const bool to_disk = device == 2;

  Printer& printer = con.printer();
  std::string name;
  if (to_disk) {
    con.clear(2, 0);
    show_message(con, layout::kPromptRow, "Enter the Name of the Map File", "W+/BR");
    show_message(con, layout::kKeysRow, "<Esc>=Cancel", "W+/BR");
    // The key redirections stay as they are: Left and Right do nothing in this field.
    std::vector<Field> fields(1);
    fields[0].row = 12;
    fields[0].col = 12;
    fields[0].label = "File name of map file";
    fields[0].name = "cFileName";
    fields[0].value = std::string(kNameWidth, ' ');
    KALVOSET_TRY(con.field_entry(fields));
    if (con.last_key() == key::kEsc) return {};
    name = map_file_name(fields[0].text());
    // A blank name would make ".MAP", a hidden file nobody asked for: it is refused.
    if (name == ".MAP") {
      KALVOSET_TRY(
          con.message_box("Error creating Map File [" + name + "];;No file name was given"));
      return {};
    }
    if (const FileStatus opened = printer.to_file(name); !opened) {
      // Nothing was written; output is the printer's again.
      static_cast<void>(printer.to_printer());
      KALVOSET_TRY(con.message_box("Error creating Map File [" + name + "];;" +
                                   fold_for_box(opened.error().reason())));
      return {};
    }
  } else {
    if (const Status ready = printer.ready(); !ready) {
      KALVOSET_TRY(
          con.message_box("The Printer is not ready !;;" + fold_for_box(ready.error().message)));
      return {};
    }
  }

  con.clear(2, 0);
  const CursorShape cursor = con.set_cursor(CursorShape::Hidden);
  ProgressBarOptions bar_options;
  bar_options.title = to_disk ? "Creating " + name : "Printing Font Map";
  bar_options.window_colour = "W+/R";
  ProgressBar bar = ProgressBar::open(con, bar_options);
  show_message(con, layout::kPromptRow, "Press <Esc> to Abort", "W+/BR");

  printer.set_on(true);
  con.set_echo(false);
  for (int k = 0; k < kMapGroups; ++k) {
    const int c0 = 8 * k;
    bar.update(100.0 * c0 / 255);
    // Line breaks and page breaks are part of the group's bytes.
    con.print_text(map_group(image, k));
    KALVOSET_TRY_ASSIGN(const int polled, con.key_poll());
    if (polled == key::kEsc) break;
  }
  bar.close();

  const FileStatus file_done = printer.to_printer();
  printer.set_on(false);
  con.set_echo(true);
  con.set_cursor(cursor);
  if (to_disk) {
    if (!file_done) {
      KALVOSET_TRY(con.message_box("Error writing Map File [" + name + "];;" +
                                   fold_for_box(file_done.error().reason())));
    }
    return {};
  }
  if (const Status sent = printer.end_job(); !sent) {
    // Told, and not kept for later: the next map would otherwise go out behind this one.
    printer.discard_job();
    KALVOSET_TRY(
        con.message_box("The Font Map was not printed !;;" + fold_for_box(sent.error().message)));
  }
  return {};
}

}  // namespace kalvoset
