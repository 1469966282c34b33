// Program entry and the font selection screen.
#include <algorithm>
#include <cstdio>

#include "editor.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {

namespace {

constexpr const char* kTitleBar = " Kalvoset v1.1 - Screen Font Editor";
constexpr std::size_t kNameWidth = 12;

bool is_blank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

// Positions 1-12 of a list line: the name filled with blanks to 12 characters; a longer
// name is cut, with "~" in its last place to show that it goes on.
std::string name_field(const std::string& name) {
  if (name.size() <= kNameWidth) return name + std::string(kNameWidth - name.size(), ' ');
  return name.substr(0, kNameWidth - 1) + "~";
}

}  // namespace

std::string font_list_line(const DirEntry& entry) {
  char size[16];
  std::snprintf(size, sizeof size, "%8llu", static_cast<unsigned long long>(entry.size));
  return name_field(entry.name) + " [" + (entry.size == 4096 ? "VGA" : "EGA") + "] " + size + " " +
         entry.date + " " + entry.time;
}

void Editor::bind_left_right_to_nothing() {
  con.bind_key(key::kLeft, [] {});
  con.bind_key(key::kRight, [] {});
}

UntilEnd<> Editor::MAIN(const std::string& file_name) {
  list_pos = 1;
  // No field entry of the program writes its status on row 0, which holds the title bar.
  con.set_field_status(false);
  std::string argument = file_name;

  start_colour = con.set_colour("W+/B");
  con.clear();
  con.set_colour("W+/RB");
  std::string title = kTitleBar;
  title.resize(80, ' ');
  con.write_at(0, 0, title);
  con.set_colour("W+/B");

  auto shutdown = [this] {
    lib.K_DEFFNT();
    con.set_colour(start_colour);
    con.clear();
  };

  for (;;) {
    // The library holds two built-in fonts, so this request is refused without effect.
    lib.K_VGAFNT({3});

    con.begin_batch();
    FE_MESSAGE(1, "-+- FONT SELECTION SCREEN -+-", "W+/RB");
    con.set_colour("W+/B");
    con.clear(2, 0);
    con.end_batch();

    std::string chosen;
    if (!is_blank(argument)) {
      chosen = argument;
    } else {
      const std::vector<DirEntry> listing = con.files().list();
      if (listing.empty()) {
        KALVOSET_TRY(con.message_box("No valid Font Files found in Current Directory ..."));
        shutdown();
        return {};
      }
      font_list.clear();
      for (const DirEntry& entry : listing) {
        if (entry.size == 4096 || entry.size == 3584) {
          font_list.push_back({font_list_line(entry), entry.name});
        }
      }
      if (font_list.empty()) {
        // The program ends at once: the adapter keeps its font and the screen stays.
        KALVOSET_TRY(con.message_box("No Font Files found in current directory ..."));
        return {};
      }
      con.begin_batch();
      FE_MESSAGE(23, "Select a Font File to EDIT", "W+/BR");
      FE_MESSAGE(24,
                 "<Ret>=Select, <Del>=Delete File, <Ins>=Copy File, <Tab>=EGA<=>VGA, <Esc>=Quit",
                 "W+/BR");
      con.end_batch();
      // Every line begins with the blank-filled name, so this is the order of the names;
      // lines that show the same cut name keep the order of their full names.
      std::sort(font_list.begin(), font_list.end(), [](const ListLine& a, const ListLine& b) {
        return a.text != b.text ? a.text < b.text : a.name < b.name;
      });
      std::vector<std::string> lines;
      lines.reserve(font_list.size());
      for (const ListLine& line : font_list) lines.push_back(line.text);

      KALVOSET_TRY_ASSIGN(list_pos, FE_ACHOICE(5, 19, 18, 60, lines, list_pos, "FE_USERFNC"));

      const int last = con.last_key();
      if (last == key::kEsc) {
        shutdown();
        return {};
      }
      // A file action closes the list with the last key 1: the directory is read again.
      if (last != key::kEnter || list_pos < 1 || list_pos > static_cast<int>(font_list.size())) {
        continue;
      }
      const ListLine& line = font_list[static_cast<std::size_t>(list_pos - 1)];
      // The name with the blanks that fill it to 12 characters; a longer name in full.
      chosen = line.name.size() <= kNameWidth ? line.text.substr(0, kNameWidth) : line.name;
    }
    KALVOSET_TRY(K_FNTEDIT(chosen));
    argument.clear();
  }
}

UntilEnd<int> Editor::FE_ACHOICE(int top, int left, int bottom, int right,
                                 const std::vector<std::string>& lines, int start,
                                 const std::string& handler) {
  // From the first list on, Left and Right do nothing for the rest of the run.
  bind_left_right_to_nothing();
  Console::PickCallback callback;
  if (handler == "FE_USERFNC") {
    callback = [this](PickEvent event, int item, int row) { return FE_USERFNC(event, item, row); };
  } else {
    // Without a known handler: Enter chooses, Esc closes, every other key goes on.
    callback = [this](PickEvent event, int, int) -> UntilEnd<PickAnswer> {
      if (event != PickEvent::Key) return PickAnswer::GoOn;
      if (con.last_key() == key::kEnter) return PickAnswer::Choose;
      if (con.last_key() == key::kEsc) return PickAnswer::Close;
      return PickAnswer::GoOn;
    };
  }
  // A start beyond the end of a list that has become shorter highlights its last line.
  const int count = static_cast<int>(lines.size());
  const int first = std::clamp(start, 0, std::max(count, 0));
  return con.pick_list(top, left, bottom, right, lines, first, callback);
}

}  // namespace kalvoset
