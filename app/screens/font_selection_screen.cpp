// The font selection screen.
#include "screens/font_selection_screen.h"

#include <algorithm>
#include <cstdint>

#include "kalvoset/console/keys.h"
#include "screens/font_edit_session.h"
#include "screens/key_redirection.h"
#include "screens/message_line.h"
#include "screens/screen_layout.h"

namespace kalvoset {

namespace {

constexpr const char* kTitleBar = " Kalvoset v1.1 - Screen Font Editor";
constexpr std::size_t kNameWidth = 12;

// The window of the font list.
constexpr int kListTop = 5;
constexpr int kListLeft = 19;
constexpr int kListBottom = 18;
constexpr int kListRight = 60;

bool is_blank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

bool is_font_size(std::uint64_t size) {
  return size == 4096 || size == 3584;
}

}  // namespace

void FontSelectionScreen::draw_title_bar() {
  start_colour_ = con_.set_colour("W+/B");
  con_.clear();
  con_.set_colour("W+/RB");
  std::string title = kTitleBar;
  title.resize(Adapter::kCols, ' ');
  con_.write_at(layout::kTitleRow, 0, title);
  con_.set_colour("W+/B");
}

void FontSelectionScreen::draw_screen_title() {
  con_.begin_batch();
  show_message(con_, layout::kScreenTitleRow, "-+- FONT SELECTION SCREEN -+-", "W+/RB");
  con_.set_colour("W+/B");
  con_.clear(2, 0);
  con_.end_batch();
}

UntilEnd<FontSelectionScreen::Choice> FontSelectionScreen::choose_from_folder() {
  // A folder that cannot be read to its end still shows the fonts read before.
  const std::vector<DirEntry> listing = con_.files().list().entries;
  if (listing.empty()) {
    KALVOSET_TRY(con_.message_box("No valid Font Files found in Current Directory ..."));
    return Choice{Choice::Kind::Quit, ""};
  }
  font_list_.clear();
  font_list_.reserve(listing.size());
  for (const DirEntry& entry : listing) {
    // Only a file named as a PSF font is opened to look at it, and only its first bytes are
    // read, so that a large folder lists at once. It is listed when it is a font the editor
    // edits: a PSF font, or one of a raw font's size that is no PSF font.
    if (has_psf_name(entry.name)) {
      if (entry.size > kMaxFontFileBytes) continue;
      FileResult<std::string> bytes = con_.files().read(entry.name, kPsfListingHeadBytes);
      if (!bytes) continue;
      PsfNameListing seen = psf_name_listing(*bytes, entry.size);
      if (seen.kind == PsfNameListing::Kind::NeedsWholeFile) {
        bytes = con_.files().read(entry.name, kMaxFontFileBytes + 1);
        if (!bytes) continue;
        seen = psf_name_listing(*bytes, bytes->size());
      }
      if (seen.kind == PsfNameListing::Kind::EditablePsf) {
        font_list_.push_back({font_list_line(entry, "PSF"), entry.name, seen.height});
        continue;
      }
      if (seen.kind != PsfNameListing::Kind::ListedBySize) continue;
    }
    if (is_font_size(entry.size)) font_list_.push_back({font_list_line(entry), entry.name});
  }
  if (font_list_.empty()) {
    // The program ends at once: the adapter keeps its font and the screen stays.
    KALVOSET_TRY(con_.message_box("No Font Files found in current directory ..."));
    return Choice{Choice::Kind::QuitAsItIs, ""};
  }
  con_.begin_batch();
  show_message(con_, layout::kPromptRow, "Select a Font File to EDIT", "W+/BR");
  show_message(con_, layout::kKeysRow,
               "<Ret>=Select, <Del>=Delete File, <Ins>=Copy File, <Tab>=EGA<=>VGA, <Esc>=Quit",
               "W+/BR");
  con_.end_batch();
  // Every line begins with the blank-filled name, so this is the order of the names;
  // lines that show the same cut name keep the order of their full names.
  // The lines' places are sorted, then the lines moved into that order in place (each cycle
  // of the order followed once).
  std::vector<std::uint32_t> order(font_list_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [this](std::uint32_t ia, std::uint32_t ib) {
    const FontListLine& a = font_list_[ia];
    const FontListLine& b = font_list_[ib];
    const int by_text = a.text.compare(b.text);
    return by_text != 0 ? by_text < 0 : a.name < b.name;
  });
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    FontListLine held = std::move(font_list_[start]);
    std::size_t to = start;
    while (order[to] != start) {
      const std::size_t from = order[to];
      font_list_[to] = std::move(font_list_[from]);
      order[to] = static_cast<std::uint32_t>(to);
      to = from;
    }
    font_list_[to] = std::move(held);
    order[to] = static_cast<std::uint32_t>(to);
  }
  // The list shows the lines where they are, without a copy of thousands of them.
  const PickItems lines = PickItems::of<FontListLine>(
      font_list_, [](const FontListLine& line) -> const std::string& { return line.text; });

  int& position = run_state_.list_position;
  KALVOSET_TRY_ASSIGN(position, choose_font(lines, position));

  const int last = con_.last_key();
  if (last == key::kEsc) return Choice{Choice::Kind::Quit, ""};
  // A file action closes the list with the last key 1: the folder is read again.
  if (last != key::kEnter || position < 1 || position > static_cast<int>(font_list_.size())) {
    return Choice{Choice::Kind::ReadAgain, ""};
  }
  const FontListLine& line = font_list_[static_cast<std::size_t>(position - 1)];
  // The name with the blanks that fill it to 12 characters; a longer name in full.
  return Choice{Choice::Kind::Font,
                line.name.size() <= kNameWidth ? line.text.substr(0, kNameWidth) : line.name};
}

UntilEnd<> FontSelectionScreen::run(const std::string& file_name) {
  run_state_.list_position = 1;
  // No field entry of the program writes its status on row 0, which holds the title bar.
  con_.set_field_status(false);
  draw_title_bar();

  std::string argument = file_name;
  for (;;) {
    // The library holds two built-in fonts, so this request is refused without effect.
    lib_.K_VGAFNT({3});
    draw_screen_title();

    std::string chosen = argument;
    argument.clear();
    if (is_blank(chosen)) {
      KALVOSET_TRY_ASSIGN(const Choice choice, choose_from_folder());
      switch (choice.kind) {
        case Choice::Kind::Font:
          chosen = choice.name;
          break;
        case Choice::Kind::ReadAgain:
          continue;
        case Choice::Kind::Quit:
          lib_.K_DEFFNT();
          con_.set_colour(start_colour_);
          con_.clear();
          return {};
        case Choice::Kind::QuitAsItIs:
          return {};
      }
    }
    KALVOSET_TRY(K_FNTEDIT(con_, lib_, run_state_, chosen));
  }
}

UntilEnd<int> FontSelectionScreen::choose_font(const PickItems& lines, int start) {
  // From the first list on, Left and Right do nothing for the rest of the run.
  bind_left_right_to_nothing(con_);
  const Console::PickCallback callback = [this](PickEvent event, int item, int) {
    return actions_.handle_list_key(event, item);
  };
  // A start beyond the end of a list that has become shorter highlights its last line.
  const int count = static_cast<int>(lines.size());
  const int first = std::clamp(start, 0, std::max(count, 0));
  return con_.pick_list(kListTop, kListLeft, kListBottom, kListRight, lines, first, callback);
}

}  // namespace kalvoset
