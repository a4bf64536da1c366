// CRC-16/MODBUS throughput: the library's table-driven CRC16 (called through the binder, as the program calls
// it) against a plain bit-by-bit loop, beside a plain read of the same memory as the memory-bound reference.
// Sizes: one ModBus frame (in cache), the longest buffer CRC16 takes (64 KB), and 64 MB streamed from memory in
// buffers of that length.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "native/bind/nativebind.h"

namespace {

constexpr size_t kChunk = 65000;  // CRC16 takes lengths up to 65535

std::vector<uint8_t>& Data(size_t total) {
  static std::vector<uint8_t> data;
  if (data.size() < total + 2) {
    data.resize(total + 2);
    std::mt19937 rng(1);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
  }
  return data;
}

uint16_t BitwiseCrc(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// For comparison only: the same CRC with eight 16-bit tables, eight bytes per step ("slicing by 8"), to show
// what a wider table design would give over the library's two byte tables.
struct Slicing8 {
  uint16_t t[8][256];
  Slicing8() {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned crc = i;
      for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
      t[0][i] = static_cast<uint16_t>(crc);
    }
    for (unsigned i = 0; i < 256; ++i) {
      for (int k = 1; k < 8; ++k) t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    }
  }
  uint16_t operator()(const uint8_t* p, size_t n) const {
    uint16_t crc = 0xFFFF;
    for (; n >= 8; n -= 8, p += 8) {
      crc = static_cast<uint16_t>(t[7][(p[0] ^ crc) & 0xFF] ^ t[6][(p[1] ^ (crc >> 8)) & 0xFF] ^ t[5][p[2]] ^
                                  t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; n > 0; --n, ++p) crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
    return crc;
  }
};

// Runs `fn(pointer, length)` over `total` bytes in pieces of at most kChunk.
template <class Fn>
void Over(size_t total, Fn fn) {
  uint8_t* p = Data(total).data();
  for (size_t done = 0; done < total; done += kChunk) {
    size_t n = total - done < kChunk ? total - done : kChunk;
    fn(p + done, n);
  }
}

void BM_Crc16Table(benchmark::State& state) {
  size_t total = static_cast<size_t>(state.range(0));
  Data(total);
  stx::native::CRC16(Data(total).data(), 1);  // bind once outside the timing
  for (auto _ : state) {
    Over(total, [](uint8_t* p, size_t n) {
      benchmark::DoNotOptimize(stx::native::CRC16(p, static_cast<int32_t>(n)));
    });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

void BM_Crc16Bitwise(benchmark::State& state) {
  size_t total = static_cast<size_t>(state.range(0));
  Data(total);
  for (auto _ : state) {
    Over(total, [](uint8_t* p, size_t n) { benchmark::DoNotOptimize(BitwiseCrc(p, n)); });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

void BM_Crc16Slicing8(benchmark::State& state) {
  static const Slicing8 crc;
  size_t total = static_cast<size_t>(state.range(0));
  Data(total);
  if (crc(Data(total).data(), 300) != BitwiseCrc(Data(total).data(), 300)) state.SkipWithError("slicing-by-8 wrong");
  for (auto _ : state) {
    Over(total, [](uint8_t* p, size_t n) { benchmark::DoNotOptimize(crc(p, n)); });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

// Reading the bytes and nothing else: what the memory delivers.
void BM_MemoryRead(benchmark::State& state) {
  size_t total = static_cast<size_t>(state.range(0));
  Data(total);
  for (auto _ : state) {
    uint64_t sum = 0;
    Over(total, [&](uint8_t* p, size_t n) {
      size_t words = n / 8;
      for (size_t i = 0; i < words; ++i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, 8);
        sum += w;
      }
      for (size_t i = words * 8; i < n; ++i) sum += p[i];
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

const std::vector<int64_t> kSizes = {256, 65000, 64 << 20};

}  // namespace

BENCHMARK(BM_Crc16Table)->ArgsProduct({kSizes});
BENCHMARK(BM_Crc16Bitwise)->ArgsProduct({kSizes});
BENCHMARK(BM_Crc16Slicing8)->ArgsProduct({kSizes});
BENCHMARK(BM_MemoryRead)->ArgsProduct({kSizes});
