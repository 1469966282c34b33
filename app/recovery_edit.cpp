// The recovery question when a font opens and the keeper of a running font edit.
#include "recovery_edit.h"

#include <unistd.h>

#include "kalvoset/base/text.h"
#include "kalvoset/formats/psf.h"
#include "screens/font_edit_session.h"
#include "screens/message_line.h"
#include "screens/screen_layout.h"

namespace kalvoset {

// Decides what happens to a font's recovery copy when the font is opened, then keeps a copy while
// the edit runs. ask_about_recovery looks for another owner and for an unusable copy before it
// puts the question. During the edit, each key read on the console passes the session's copy_parts
// to the keeper, and destruction passes them one last time unless the copy was discarded. The
// session and the console must outlive the FontEditRecovery object, which refers to both.
Result<FontFile> font_of_copy(const RecoveryCopy& copy, const std::string& name) {
  Result<std::string> bytes = font_file_bytes(copy);
  if (!bytes) return Failure(std::move(bytes).error());
  Result<FontFile> font = editable_font(*bytes, name);
  // Keeps what follows the first semicolon, so "a;b" gives "b". With no semicolon find returns
  // npos, npos + 1 wraps to 0 and the whole message stays.
  if (!font) return fail(font.error().message.substr(font.error().message.find(';') + 1));
  return font;
}

RecoveryCopy copy_parts(const FontEditSession& session) {
  RecoveryCopy parts;
  const FontFile& font = session.font();
  parts.image = font.glyphs;
  if (!session.is_psf() && !font.gzipped) return parts;
  parts.format = session.is_psf() ? (font.format == FontFormat::Psf1 ? "psf1" : "psf2") : "raw";
  if (font.gzipped) parts.format += "+gzip";
  const Result<std::string> plain = session.plain_file_bytes();
  const std::size_t offset = session.is_psf() ? psf_glyph_offset(font) : 0;
  // With an offset of 32, 4096 glyph bytes and a plain file of 4196 bytes, the header is the first
  // 32 and the table the last 68. If the file is too short or could not be built, both stay empty.
  if (plain && plain->size() >= offset + font.glyphs.size()) {
    parts.header = plain->substr(0, offset);
    parts.unicode_table = plain->substr(offset + font.glyphs.size());
  }
  return parts;
}

UntilEnd<RecoveryChoice> ask_about_recovery(Console& con, RecoveryStore* recovery,
                                            const std::string& path,
                                            const std::string& shown_name) {
  RecoveryChoice choice;
  if (recovery == nullptr || recovery->folder().empty()) return choice;
  RecoveryStore& store = *recovery;
  const std::string font = RecoveryStore::canonical_path(path);
  const std::int64_t owner = RecoveryLock::holder(store.lock_path(font));
  // A lock held by this very process is no other instance. An owner of -1, a lock held with no pid
  // known, does count as one and is told without a number.
  if (owner != 0 && owner != static_cast<std::int64_t>(::getpid())) {
    const std::string pid = owner > 0 ? " (pid " + std::to_string(owner) + ")" : "";
    KALVOSET_TRY(con.message_box(fold_for_box(
        "File [" + shown_name + "];has unsaved changes in another instance" + pid + " !")));
    return choice;
  }
  Result<std::optional<RecoveryCopy>> stored = store.read(font);
  if (!stored) {
    KALVOSET_TRY(con.message_box(fold_for_box("The recovery copy of [" + shown_name +
                                              "] cannot be used: " + stored.error().message)));
    return choice;
  }
  if (!*stored) return choice;
  RecoveryCopy& copy = **stored;
  if (copy.format == "raw" && copy.image.size() != 4096 && copy.image.size() != 3584) {
    KALVOSET_TRY(con.message_box(fold_for_box("The recovery copy of [" + shown_name +
                                              "] cannot be used: its image has " +
                                              std::to_string(copy.image.size()) + " bytes")));
    return choice;
  }
  if (copy.format != "raw") {
    // A trial only: the font is not kept, but a copy that cannot be turned into one is told here
    // instead of being offered.
    const Result<FontFile> copied = font_of_copy(copy, path);
    if (!copied) {
      KALVOSET_TRY(con.message_box(fold_for_box("The recovery copy of [" + shown_name +
                                                "] cannot be used: " + copied.error().message)));
      return choice;
    }
  }
  const FileStamp now = con.files().stamp(path);
  std::string question = "File [" + shown_name + "];has unsaved changes of " +
                         local_date_time(copy.time) + " in a recovery copy.";
  if (!now.valid) {
    question += ";;The file is gone from the disk since !";
  } else if (!copy.stamp.valid || now != copy.stamp) {
    question += ";;The file was changed on disk since the copy was taken !";
  }
  KALVOSET_TRY_ASSIGN(const int answer,
                      con.message_box(fold_for_box(question), {"Recover", "Discard"}));
  // Buttons count from 1; any other answer leaves the font unopened and the copy where it is.
  switch (answer) {
    case 1:
      choice.copy = std::move(copy);
      break;
    case 2:
      (void)store.remove(font);
      break;
    default:
      choice.open = false;
      break;
  }
  return choice;
}

FontEditRecovery::FontEditRecovery(Console& con, RecoveryStore* store,
                                   const FontEditSession& session, const std::string& path,
                                   const std::optional<RecoveryCopy>& from)
    : con_(con), session_(session) {
  if (store == nullptr || store->folder().empty()) return;
  RecoveryCopy base;
  base.font_path = RecoveryStore::canonical_path(path);
  base.stamp = session.stamp();
  RecoveryCopy parts = copy_parts(session);
  base.format = parts.format;
  base.header = parts.header;
  base.unicode_table = parts.unicode_table;
  keeper_ = std::make_unique<RecoveryKeeper>(*store, base);
  keeper_->check_folder();
  if (from) keeper_->adopt(*from);
  keeper_->arm_signals();
  keeper_->start_writer();
  // The observer holds plain pointers to this object's keeper and to the session, so it has to be
  // taken off the console before either goes.
  RecoveryKeeper* keeper = keeper_.get();
  const FontEditSession* edited = &session;
  Console* console = &con;
  con.set_key_read_observer([keeper, edited, console] {
    // The stamp is refreshed at each key read too, so the keeper does not go on with the one from
    // the start of the edit.
    keeper->set_stamp(edited->stamp());
    const RecoveryCopy now = copy_parts(*edited);
    keeper->note(now.image, edited->modified(), now.format, now.header, now.unicode_table);
    if (const std::optional<std::string> notice = keeper->take_notice()) {
      show_message(*console, layout::kPromptRow, notice->substr(0, 80), "W+/BR");
    }
  });
}

FontEditRecovery::~FontEditRecovery() {
  if (!keeper_) return;
  con_.set_key_read_observer(nullptr);
  // The last change may not have met a key read yet.
  if (!discarded_) {
    const RecoveryCopy now = copy_parts(session_);
    keeper_->note(now.image, session_.modified(), now.format, now.header, now.unicode_table);
  }
}

void FontEditRecovery::discard() {
  // Tells the destructor not to note the image again, which would hand the discarded work back to
  // the keeper.
  discarded_ = true;
  if (keeper_) keeper_->discard();
  // No key read comes after the end of the edit: nothing brings the copy back.
  con_.set_key_read_observer(nullptr);
}

}  // namespace kalvoset
