/* The display font library's C interface, built as a C program against the installed
 * library. usage: fontlib_c_test NAME-OF-BUILTIN-1 ROWS-OF-K WORK-FOLDER
 * ROWS-OF-K: the 16 rows of glyph 75 of built-in font 1 as 32 hexadecimal digits. */
#include <kalvoset/fontlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Raised by CHECK at every mismatch while the run goes on, so one run can report several; main
   turns a nonzero count into exit status 1. */
static int failures = 0;

/* The do/while (0) makes the macro a single statement that takes a semicolon, even under an if
   without braces. The condition is evaluated once and printed as its source text. */
#define CHECK(cond)                                   \
  do {                                                \
    if (!(cond)) {                                    \
      printf("FAIL: line %d: %s\n", __LINE__, #cond); \
      failures++;                                     \
    }                                                 \
  } while (0)

/* Returns 1 only when every byte was accepted and the close succeeded. fclose stands first in the
   && so that the file is closed after a short write too, and because buffered bytes may fail to
   reach the disk only then. */
static int write_file(const char* path, const unsigned char* bytes, size_t size) {
  FILE* f = fopen(path, "wb");
  if (f == NULL) return 0;
  const size_t n = fwrite(bytes, 1, size, f);
  return fclose(f) == 0 && n == size;
}

int main(int argc, char** argv) {
  /* The count is tested first, so argv[2] is read only when it exists. */
  if (argc != 4 || strlen(argv[2]) != 32) {
    printf("usage: fontlib_c_test NAME ROWS-OF-K WORK-FOLDER\n");
    return 2;
  }
  unsigned char k_rows[16];
  for (int i = 0; i < 16; i++) {
    /* Two digits and a terminator make one row: "7e" gives 0x7e, or 126. */
    char hex[3] = {argv[2][2 * i], argv[2][2 * i + 1], 0};
    k_rows[i] = (unsigned char)strtoul(hex, NULL, 16);
  }
  char name[128];
  unsigned char rows[32];
  /* One byte per row and 256 glyphs: 256 * 16 = 4096 and 256 * 14 = 3584. */
  static unsigned char image[4096], rom16[4096], rom14[3584];

  CHECK(strcmp(kalvoset_font_version(), KALVOSET_EXPECTED_VERSION) == 0);

  /* Built-in fonts, without a handle. */
  CHECK(kalvoset_font_builtin_count() == 2);
  CHECK(kalvoset_font_builtin_name(1, name, sizeof name) == KALVOSET_FONT_OK);
  CHECK(strlen(name) == KALVOSET_FONT_BUILTIN_NAME);
  /* Only as many characters as the argument has are compared, so it may be just the beginning of
     the name. */
  CHECK(strncmp(name, argv[1], strlen(argv[1])) == 0);
  /* Built-in fonts count from 1: with two of them, 0 and 3 lie just outside the range. */
  CHECK(kalvoset_font_builtin_name(0, name, sizeof name) == KALVOSET_FONT_BAD_ARGUMENT);
  CHECK(kalvoset_font_builtin_name(3, name, sizeof name) == KALVOSET_FONT_BAD_ARGUMENT);
  /* A short buffer is reported but still filled: 5 bytes hold the first 4 characters and the
     terminator. */
  CHECK(kalvoset_font_builtin_name(1, name, 5) == KALVOSET_FONT_BUFFER_TOO_SMALL);
  CHECK(strlen(name) == 4 && strncmp(name, argv[1], 4) == 0);

  /* A new adapter shows its ROM 8x16 font. */
  kalvoset_font* font = kalvoset_font_new();
  CHECK(font != NULL);
  if (font == NULL) return 1;
  CHECK(kalvoset_font_cell_height(font) == 16);
  CHECK(kalvoset_font_source(font) == -1);
  CHECK(kalvoset_font_name(font, name, sizeof name) == KALVOSET_FONT_OK);
  CHECK(strcmp(name, "Default ROM font") == 0);
  /* rom16 stays unchanged from here on and is the reference for the later glyph comparisons. */
  CHECK(kalvoset_font_rom_image(font, 16, rom16, sizeof rom16) == KALVOSET_FONT_OK);
  CHECK(kalvoset_font_rom_image(font, 14, rom14, sizeof rom14) == KALVOSET_FONT_OK);
  /* 15 rows would need 3840 bytes, more than rom14 has, yet the height must be the error reported. */
  CHECK(kalvoset_font_rom_image(font, 15, rom14, sizeof rom14) == KALVOSET_FONT_BAD_ARGUMENT);
  CHECK(kalvoset_font_rom_image(font, 16, image, 100) == KALVOSET_FONT_BUFFER_TOO_SMALL);
  CHECK(kalvoset_font_glyph(font, 'A', rows, sizeof rows) == KALVOSET_FONT_OK);
  /* Glyph n starts at n * height: 'A' is 65, so its rows begin at byte 1040. */
  CHECK(memcmp(rows, rom16 + 'A' * 16, 16) == 0);

  /* Built-in font 1: its name, its source, its K on the adapter. */
  CHECK(kalvoset_font_load_builtin(font, 1) == KALVOSET_FONT_OK);
  CHECK(kalvoset_font_source(font) == 1);
  CHECK(kalvoset_font_name(font, name, sizeof name) == KALVOSET_FONT_OK);
  CHECK(strncmp(name, argv[1], strlen(argv[1])) == 0);
  CHECK(kalvoset_font_glyph(font, 75, rows, sizeof rows) == KALVOSET_FONT_OK);
  CHECK(memcmp(rows, k_rows, 16) == 0);
  CHECK(kalvoset_font_load_builtin(font, 3) == KALVOSET_FONT_BAD_ARGUMENT);
  CHECK(kalvoset_font_glyph(font, 256, rows, sizeof rows) == KALVOSET_FONT_BAD_ARGUMENT);
  CHECK(kalvoset_font_glyph(font, -1, rows, sizeof rows) == KALVOSET_FONT_BAD_ARGUMENT);
  CHECK(kalvoset_font_glyph(font, 75, rows, 4) == KALVOSET_FONT_BUFFER_TOO_SMALL);

  /* An image of 3584 bytes loads 14 rows per glyph, under the name given; the adapter's
   * text mode stays the one of 16 rows. */
  for (size_t i = 0; i < sizeof image; i++) image[i] = (unsigned char)(i * 7 + 3);
  CHECK(kalvoset_font_load_image(font, image, 3584, "fourteen") == KALVOSET_FONT_OK);
  CHECK(kalvoset_font_cell_height(font) == 16);
  /* A source of 0 marks a font supplied by the caller, beside -1 for the ROM font and 1 for the
     first built-in. */
  CHECK(kalvoset_font_source(font) == 0);
  CHECK(kalvoset_font_name(font, name, sizeof name) == KALVOSET_FONT_OK &&
        strcmp(name, "fourteen") == 0);
  CHECK(kalvoset_font_glyph(font, 200, rows, sizeof rows) == KALVOSET_FONT_OK);
  CHECK(memcmp(rows, image + 200 * 14, 14) == 0);
  /* The same buffer at full length is now read as 16 rows per glyph; without a name, the font gets
     the stock one checked below. */
  CHECK(kalvoset_font_load_image(font, image, 4096, NULL) == KALVOSET_FONT_OK);
  CHECK(kalvoset_font_glyph(font, 200, rows, sizeof rows) == KALVOSET_FONT_OK);
  CHECK(memcmp(rows, image + 200 * 16, 16) == 0);
  CHECK(kalvoset_font_name(font, name, sizeof name) == KALVOSET_FONT_OK);
  CHECK(strcmp(name, "Font loaded from string") == 0);
  CHECK(kalvoset_font_load_image(font, NULL, 10, NULL) == KALVOSET_FONT_BAD_ARGUMENT);

  /* Files: a 4096-byte font, a missing file, a folder. */
  char path[4096];
  snprintf(path, sizeof path, "%s/font.f16", argv[3]);
  CHECK(write_file(path, rom16, sizeof rom16));
  CHECK(kalvoset_font_load_file(font, path) == KALVOSET_FONT_OK);
  /* The font is named by its whole path, which must fit the 128 bytes of name: "/font.f16" leaves
     118 characters for the folder. */
  CHECK(kalvoset_font_name(font, name, sizeof name) == KALVOSET_FONT_OK && strcmp(name, path) == 0);
  CHECK(kalvoset_font_glyph(font, 'A', rows, sizeof rows) == KALVOSET_FONT_OK);
  CHECK(memcmp(rows, rom16 + 'A' * 16, 16) == 0);
  snprintf(path, sizeof path, "%s/missing.f16", argv[3]);
  CHECK(kalvoset_font_load_file(font, path) == KALVOSET_FONT_CANNOT_OPEN);
  CHECK(kalvoset_font_load_file(font, argv[3]) == KALVOSET_FONT_CANNOT_OPEN);
  CHECK(kalvoset_font_load_file(font, NULL) == KALVOSET_FONT_BAD_ARGUMENT);

  /* The ROM font back. */
  CHECK(kalvoset_font_load_default(font) == KALVOSET_FONT_OK);
  /* The file loaded before held the same ROM rows, so it is the source, not the glyph, that shows
     the reset. */
  CHECK(kalvoset_font_source(font) == -1);
  CHECK(kalvoset_font_glyph(font, 75, rows, sizeof rows) == KALVOSET_FONT_OK);
  CHECK(memcmp(rows, rom16 + 75 * 16, 16) == 0);

  /* A null handle is refused everywhere. */
  CHECK(kalvoset_font_load_builtin(NULL, 1) == KALVOSET_FONT_BAD_ARGUMENT);
  CHECK(kalvoset_font_load_default(NULL) == KALVOSET_FONT_BAD_ARGUMENT);
  CHECK(kalvoset_font_name(NULL, name, sizeof name) == KALVOSET_FONT_BAD_ARGUMENT);
  /* -2 keeps a null handle distinct from the ROM font's -1. */
  CHECK(kalvoset_font_source(NULL) == -2);
  CHECK(kalvoset_font_cell_height(NULL) == 0);
  CHECK(kalvoset_font_glyph(NULL, 65, rows, sizeof rows) == KALVOSET_FONT_BAD_ARGUMENT);

  kalvoset_font_delete(font);
  /* Deleting a null handle must be harmless, as with free. */
  kalvoset_font_delete(NULL);
  if (failures == 0) printf("ok: the C interface\n");
  return failures == 0 ? 0 : 1;
}
