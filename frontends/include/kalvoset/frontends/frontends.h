// Every front-end the program can run with, for the code that chooses one.
#pragma once

#include "kalvoset/frontends/headless.h"
#include "kalvoset/frontends/linux_console.h"
#include "kalvoset/frontends/terminal.h"
#include "kalvoset/frontends/window.h"
