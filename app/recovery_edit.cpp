// The recovery question when a font opens and the keeper of a running font edit.
#include "recovery_edit.h"

#include <unistd.h>

#include "editor.h"
#include "kalvoset/base/text.h"

namespace kalvoset {

UntilEnd<RecoveryChoice> ask_about_recovery(Editor& ed, const std::string& path,
                                            const std::string& shown_name) {
  RecoveryChoice choice;
  if (ed.recovery == nullptr || ed.recovery->folder().empty()) return choice;
  RecoveryStore& store = *ed.recovery;
  const std::string font = RecoveryStore::canonical_path(path);
  const std::int64_t owner = RecoveryLock::holder(store.lock_path(font));
  if (owner != 0 && owner != static_cast<std::int64_t>(::getpid())) {
    const std::string pid = owner > 0 ? " (pid " + std::to_string(owner) + ")" : "";
    KALVOSET_TRY(ed.con.message_box(fold_for_box(
        "File [" + shown_name + "];has unsaved changes in another instance" + pid + " !")));
    return choice;
  }
  Result<std::optional<RecoveryCopy>> stored = store.read(font);
  if (!stored) {
    KALVOSET_TRY(ed.con.message_box(fold_for_box("The recovery copy of [" + shown_name +
                                                 "] cannot be used: " + stored.error().message)));
    return choice;
  }
  if (!*stored) return choice;
  RecoveryCopy& copy = **stored;
  if (copy.image.size() != 4096 && copy.image.size() != 3584) {
    KALVOSET_TRY(ed.con.message_box(fold_for_box("The recovery copy of [" + shown_name +
                                                 "] cannot be used: its image has " +
                                                 std::to_string(copy.image.size()) + " bytes")));
    return choice;
  }
  const FileStamp now = ed.con.files().stamp(path);
  std::string question = "File [" + shown_name + "];has unsaved changes of " +
                         local_date_time(copy.time) + " in a recovery copy.";
  if (!now.valid) {
    question += ";;The file is gone from the disk since !";
  } else if (!copy.stamp.valid || now != copy.stamp) {
    question += ";;The file was changed on disk since the copy was taken !";
  }
  KALVOSET_TRY_ASSIGN(const int answer,
                      ed.con.message_box(fold_for_box(question), {"Recover", "Discard"}));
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

FontEditRecovery::FontEditRecovery(Editor& ed, const std::string& path,
                                   const std::optional<RecoveryCopy>& from)
    : ed_(ed) {
  if (ed.recovery == nullptr || ed.recovery->folder().empty() || ed.edit == nullptr) return;
  RecoveryCopy base;
  base.font_path = RecoveryStore::canonical_path(path);
  base.stamp = ed.edit->stamp;
  keeper_ = std::make_unique<RecoveryKeeper>(*ed.recovery, base);
  keeper_->check_folder();
  if (from) keeper_->adopt(*from);
  keeper_->arm_signals();
  keeper_->start_writer();
  RecoveryKeeper* keeper = keeper_.get();
  Editor* editor = &ed;
  ed.con.set_key_read_observer([keeper, editor] {
    if (editor->edit == nullptr) return;
    keeper->set_stamp(editor->edit->stamp);
    keeper->note(editor->edit->working, editor->edit->working != editor->reference_image);
    if (const std::optional<std::string> notice = keeper->take_notice()) {
      editor->FE_MESSAGE(23, notice->substr(0, 80), "W+/BR");
    }
  });
}

FontEditRecovery::~FontEditRecovery() {
  if (!keeper_) return;
  ed_.con.set_key_read_observer(nullptr);
  // The last change may not have met a key read yet.
  if (!discarded_ && ed_.edit != nullptr) {
    keeper_->note(ed_.edit->working, ed_.edit->working != ed_.reference_image);
  }
}

void FontEditRecovery::discard() {
  discarded_ = true;
  if (keeper_) keeper_->discard();
  // No key read comes after the end of the edit: nothing brings the copy back.
  ed_.con.set_key_read_observer(nullptr);
}

}  // namespace kalvoset
