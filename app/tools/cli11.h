// CLI11, included without the standard streams' start-up object.
//
// CLI11's headers include <iostream>, and GCC's C++ library before version 13 puts a static
// object into every file that includes it, whose constructor sets up std::cout, std::cerr and
// the C++ locale when the program starts: about a third of a millisecond, as long as a whole
// one-font `kalvoset convert`, paid by every run whether it writes to a stream or not. Here
// <iostream> is kept out and its four stream objects are declared as it declares them (CLI11
// names std::cout and std::cerr in default arguments). The program defines no std::cout (its
// main writes through streams of its own), so nothing here may write to std::cout or
// std::cerr: a test checks that the program contains neither them nor their start-up.
#pragma once

#include <istream>
#include <ostream>

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
namespace std {
extern istream cin;
extern ostream cout;
extern ostream cerr;
extern ostream clog;
}  // namespace std
#endif

#include <CLI/CLI.hpp>
