// The fuzzing harnesses, shared by the libFuzzer targets and by the test that replays the
// seed corpus and every regression case with the ordinary build.
//
// Program input: each byte is a key. Bytes 32..126 type themselves; the others are the
// special keys of kSpecialKeys (bytes 0..31 the first 32 of them, bytes 127..255 the whole
// table in turn). An input that starts with "!" and a digit d opens fixture font d from the
// command line instead of the list. At most kMaxKeys keys are used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace kalvoset::fuzz {

inline constexpr std::size_t kMaxKeys = 300;

// The key script (design notes grammar) for a program input.
std::string key_script_for(const std::uint8_t* data, std::size_t size);

// Runs the whole program headless on the input's keys in a fresh folder of fixture fonts and
// checks what it left: "" when every invariant held, else a description of the fault.
// When left is given it receives the regular files of the folder as the run left them.
std::string run_program_case(const std::uint8_t* data, std::size_t size,
                             std::map<std::string, std::string>* left = nullptr);

// The readers of font files on arbitrary bytes: the display font library's file loader, the
// font edit's reader, the export's destination reader, and the font formats library's
// reader (PSF, BDF, gzip, raw) under every kind of name, with every writer on what it read. "" or
// the fault.
std::string run_loader_case(const std::uint8_t* data, std::size_t size);

// The formats library's round trip: a font read from the bytes, written in its own format and
// read back, is the same FontFile (glyphs, sizes, table, header fields, compression). ""
// also when the bytes are no font; else the fault.
std::string run_roundtrip_case(const std::uint8_t* data, std::size_t size);

}  // namespace kalvoset::fuzz
