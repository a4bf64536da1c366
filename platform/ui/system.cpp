/*
 * Answers questions about the screen, text sizes, printers and pictures. Most go to the active
 * backend, whose screen and scroll-bar sizes are in pixels and are turned into twips here. Picture
 * files are handled without the backend: LoadPicture reads just the dimensions from the header,
 * and SavePng builds a complete PNG in memory before writing it. The only state kept is the screen
 * pointer last set.
 */
#include "platform/ui/system.h"

#include <array>
#include <cstring>
#include <cstdio>
#include <fstream>

#include "platform/ui/form.h"
#include "platform/ui/services.h"

namespace stx::ui {

int TwipsPerPixelX() { return CurrentBackend().TwipsPerPixelX(); }
int TwipsPerPixelY() { return CurrentBackend().TwipsPerPixelY(); }
double ScreenWidth() { return double(CurrentBackend().ScreenWidthPx()) * TwipsPerPixelX(); }
double ScreenHeight() { return double(CurrentBackend().ScreenHeightPx()) * TwipsPerPixelY(); }
double ScreenPixelsPerMmX() { return 1440.0 / TwipsPerPixelX() / 25.4; }
double ScreenPixelsPerMmY() { return 1440.0 / TwipsPerPixelY() / 25.4; }
// The height of a horizontal bar is a vertical measure, so it takes the Y scale; the width of a
// vertical bar takes X.
double HScrollHeight() { return double(CurrentBackend().ScrollBarPx()) * TwipsPerPixelY(); }
double VScrollWidth() { return double(CurrentBackend().ScrollBarPx()) * TwipsPerPixelX(); }

namespace {
int& ScreenPointer() {
  static int pointer = vbDefault;
  return pointer;
}

// Lines of a text for measuring: every break starts a line, a trailing one too.
std::vector<std::string_view> MeasureLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      // Skips the LF of a CR LF pair, which would otherwise count as a second break.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}
}  // namespace

void ScreenMousePointer(int pointer) {
  ScreenPointer() = pointer;
  // The backend hears only whether an hourglass is wanted; the exact pointer value is kept here
  // for the getter.
  SetHourglass(pointer == vbHourglass || pointer == vbArrowHourglass);
}

int ScreenMousePointer() { return ScreenPointer(); }

void ApplicationIcon(const Picture& icon) { CurrentBackend().ApplicationIcon(icon); }

double MeasureTextWidth(const Font& font, std::string_view text) {
  Backend& b = CurrentBackend();
  double w = 0;
  for (std::string_view line : MeasureLines(text)) w = std::max(w, b.TextLineWidth(font, line));
  return w;
}

double MeasureTextHeight(const Font& font, std::string_view text) {
  return double(MeasureLines(text).size()) * CurrentBackend().TextLineHeight(font);
}

std::optional<PrinterInfo> DefaultPrinter() { return CurrentBackend().DefaultPrinter(); }
std::vector<std::string> Printers() { return CurrentBackend().Printers(); }
bool PrintPicture(const Picture& picture, std::string_view jobName, const PrintPlacement& at) {
  return CurrentBackend().PrintPicture(picture, jobName, at);
}

Picture CaptureForm(Form& form) { return CurrentBackend().CaptureForm(form); }

namespace {
// PNG stores its numbers with the high byte first, the other formats with the low byte first. The
// bytes 0, 0, 1, 0 are 256 to Be32 and 65536 to Le32.
uint32_t Be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le32(const unsigned char* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint32_t Le16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }
}  // namespace

// The size of the picture is read from the file's header (PNG, BMP, GIF, ICO); the pixels are the display's.
Picture LoadPicture(std::string_view file) {
  Picture p;
  p.file = std::string(file);
  std::ifstream in(p.file, std::ios::binary);
  std::array<unsigned char, 32> h{};
  in.read(reinterpret_cast<char*>(h.data()), h.size());
  // A file shorter than the buffer makes the read fail but still fills what there was, so the
  // count decides. Each branch requires enough bytes to reach the last one it uses. A missing or
  // unknown file leaves the size as Picture starts out.
  const auto n = in.gcount();
  if (n >= 24 && h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G') {
    p.width = int(Be32(&h[16]));
    p.height = int(Be32(&h[20]));
  } else if (n >= 26 && h[0] == 'B' && h[1] == 'M') {
    p.width = int(int32_t(Le32(&h[18])));
    // A BMP with its rows stored from the top down has a negative height.
    p.height = std::abs(int(int32_t(Le32(&h[22]))));
  } else if (n >= 10 && h[0] == 'G' && h[1] == 'I' && h[2] == 'F') {
    p.width = int(Le16(&h[6]));
    p.height = int(Le16(&h[8]));
  } else if (n >= 8 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0) {
    // An icon gives each side in one byte, where 0 stands for 256. This is the first image in the
    // file, whatever others follow.
    p.width = h[6] ? h[6] : 256;
    p.height = h[7] ? h[7] : 256;
  }
  return p;
}

namespace {
// The CRC-32 that PNG uses, taken a byte at a time from a table built on the first call. The value
// is inverted on the way in and out, so a previous result can be passed as crc to continue over
// more data.
uint32_t Crc32(const unsigned char* data, size_t n, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Put32(std::string& out, uint32_t v) {
  out += char(v >> 24);
  out += char(v >> 16);
  out += char(v >> 8);
  out += char(v);
}

// The length counts the data alone, while the checksum covers the type and the data. The type must
// have four characters.
void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  Put32(out, Crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}
}  // namespace

// An uncompressed PNG (stored deflate blocks): pictures are small and written for tests and printing only.
bool SavePng(const Picture& picture, const std::string& path) {
  // The pixel count must match the size exactly, so a picture from LoadPicture, which carries no
  // pixels, is refused.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
    return false;
  // The picture goes straight into its place in the file, without a copy between the rows, the deflate blocks and
  // the chunk: the display tests keep a screen's picture at each step, and copying them byte by byte took a tenth of
  // their time.
  const size_t rowBytes = size_t(picture.width) * 4 + 1;
  const size_t rawSize = size_t(picture.height) * rowBytes;
  // Rounds up, as a stored block holds at most 65535 bytes. A picture of 200 by 100 has rows of
  // 801 bytes, 80100 in all, and so 2 blocks. Its chunk data is 2 header bytes, 2 * 5 block header
  // bytes, the 80100 and 4 for the checksum: 80116.
  const size_t blocks = (rawSize + 65534) / 65535;
  const size_t idatSize = 2 + blocks * 5 + rawSize + 4;
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Put32(ihdr, uint32_t(picture.width));
  Put32(ihdr, uint32_t(picture.height));
  ihdr += char(8);  // bit depth
  ihdr += char(6);  // RGBA
  ihdr += std::string(3, '\0');
  Chunk(png, "IHDR", ihdr);
  Put32(png, uint32_t(idatSize));
  const size_t idatAt = png.size();
  // Gives the chunk its full size before a pointer into the string is taken. Nothing may be
  // appended to png until that pointer is done with, and idatSize must match what is written,
  // since the writes are not bounds-checked.
  png.resize(idatAt + 4 + idatSize);
  auto* out = reinterpret_cast<unsigned char*>(png.data()) + idatAt;
  std::memcpy(out, "IDAT", 4);
  unsigned char* z = out + 4;
  *z++ = 0x78;
  *z++ = 0x01;
  // The two sums of the Adler-32 checksum that ends the zlib stream. They run over the row bytes,
  // not over the block headers.
  uint32_t a = 1, b = 0;
  size_t inBlock = 0, left = rawSize, sinceMod = 0;
  const auto put = [&](unsigned char c) {
    if (inBlock == 0) {
      // A block header holds the last-block flag, the length with its low byte first, and the
      // length's complement. For 80100 bytes the first block has 65535 and flag 0, the second
      // 14565 and flag 1.
      const size_t len = std::min<size_t>(65535, left);
      *z++ = len == left ? 1 : 0;
      *z++ = static_cast<unsigned char>(len & 0xFF);
      *z++ = static_cast<unsigned char>(len >> 8);
      *z++ = static_cast<unsigned char>(~len & 0xFF);
      *z++ = static_cast<unsigned char>((~len >> 8) & 0xFF);
      inBlock = len;
    }
    *z++ = c;
    --inBlock;
    --left;
    a += c;
    b += a;
    // The sums are brought below the modulus before they can overflow (5552 bytes at most, as zlib does).
    if (++sinceMod == 5552) {
      a %= 65521;
      b %= 65521;
      sinceMod = 0;
    }
  };
  for (int y = 0; y < picture.height; ++y) {
    // Each row begins with its filter type; 0 means the bytes are stored unfiltered.
    put(0);
    for (int x = 0; x < picture.width; ++x) {
      // The pixel holds alpha in its top byte, but PNG wants red, green, blue, alpha.
      const uint32_t px = picture.At(x, y);
      put(static_cast<unsigned char>((px >> 16) & 0xFF));
      put(static_cast<unsigned char>((px >> 8) & 0xFF));
      put(static_cast<unsigned char>(px & 0xFF));
      put(static_cast<unsigned char>((px >> 24) & 0xFF));
    }
  }
  a %= 65521;
  b %= 65521;
  const uint32_t adler = (b << 16) | a;
  for (int shift = 24; shift >= 0; shift -= 8) *z++ = static_cast<unsigned char>(adler >> shift);
  std::string crc;
  // Taken once the Adler sum is in place, because it covers the chunk's type and all its data.
  Put32(crc, Crc32(out, 4 + idatSize));
  png += crc;
  Chunk(png, "IEND", "");
  std::ofstream file(path, std::ios::binary);
  file.write(png.data(), std::streamsize(png.size()));
  // If the file could not be opened, the write does nothing and the result is false.
  return bool(file);
}

}  // namespace stx::ui
