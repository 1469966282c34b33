// The demo folder: sample fonts that the program writes itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kalvoset/base/result.h"
#include "kalvoset/console/files.h"

namespace kalvoset {

struct DemoFont {
  std::string name;
  std::string bytes;
};

// The sample fonts: the two built-in fonts and the adapter's two ROM fonts (raw), and two PSF
// fonts made from them: UNI8X16.PSF (PSF2 with a Unicode table) and VGA512.PSF (PSF1, 512
// glyphs, with a table).
std::vector<DemoFont> demo_fonts();

// The demo folder for an environment: $XDG_DATA_HOME/kalvoset/demo (an absolute
// XDG_DATA_HOME only), else $HOME/.local/share/kalvoset/demo; "" when neither is set.
std::string demo_folder(
    const std::function<std::optional<std::string>(const std::string&)>& getenv);

// Makes the folder and writes each sample font that is missing there; a file that is
// already there (perhaps changed by the user) is left alone; a failure says what failed.
// The fonts are written through files when given (its base is set to the folder), so that
// the run's fault seam reaches them.
Status prepare_demo_folder(const std::string& folder, Files* files = nullptr);

}  // namespace kalvoset
