// The recovery copy of a font edit as the editor uses it: the question when a font with a
// copy is opened, and the keeping of the copy while the edit runs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kalvoset/console/console.h"
#include "kalvoset/formats/font_file.h"
#include "kalvoset/recovery/keeper.h"
#include "kalvoset/recovery/store.h"

namespace kalvoset {

class FontEditSession;

struct RecoveryChoice {
  bool open = true;                  // false: Esc, nothing is opened and the copy stays
  std::optional<RecoveryCopy> copy;  // "Recover": the edit starts from this copy
};

// Before a font opens: when the font at path (as the user named it: shown_name) has a
// recovery copy, asks "Recover" or "Discard" (a discarded copy is removed). A copy that
// another instance keeps, or one that cannot be read, is told and the font opens as on disk.
// A null store keeps nothing: the font opens as on disk.
UntilEnd<RecoveryChoice> ask_about_recovery(Console& con, RecoveryStore* store,
                                            const std::string& path, const std::string& shown_name);

// The working font a copy of a font of another format than raw holds (name is the font's,
// for its format); refused when it is no font the editor edits.
Result<FontFile> font_of_copy(const RecoveryCopy& copy, const std::string& name);

// The copy's parts of the session's working font: format, the file's bytes before the
// glyphs, the glyphs, the bytes after them (image only, format "raw", for a raw font).
RecoveryCopy copy_parts(const FontEditSession& session);

// Keeps the copy of the font edit session from construction to destruction: the
// console's key reads tell it the working image; a failure is said once on the message line.
// Destroyed without discard (a script that ran out, a closed window) it keeps the copy.
class FontEditRecovery {
 public:
  // A null store keeps nothing.
  FontEditRecovery(Console& con, RecoveryStore* store, const FontEditSession& session,
                   const std::string& path, const std::optional<RecoveryCopy>& from);
  ~FontEditRecovery();
  FontEditRecovery(const FontEditRecovery&) = delete;
  FontEditRecovery& operator=(const FontEditRecovery&) = delete;
  // The work is saved or given up ("No"): the copy goes.
  void discard();

 private:
  Console& con_;
  const FontEditSession& session_;
  std::unique_ptr<RecoveryKeeper> keeper_;
  bool discarded_ = false;
};

}  // namespace kalvoset
