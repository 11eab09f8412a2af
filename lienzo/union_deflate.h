// Joining raw deflate streams into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Where the last block of a raw deflate stream lies, in bits from the start
// of the stream (bit 0 is the lowest bit of the first byte).
struct FinDeflate {
  size_t bitUltimoBloque;  // the header of the block marked final
  size_t bitFin;           // just past that block's end-of-block code
};

// The walk's decoding tables, about 44 KB: on the heap, not on the stack, and
// kept from walk to walk by a caller that makes many (one set a thread).
struct TablasDeflate {
  uint32_t lit[(1 << 11) + 288 * (1 << 4)];
  uint32_t dist[(1 << 8) + 32 * (1 << 7)];
};

// Walks the raw deflate stream z[0, m) block by block, decoding its codes
// without writing the data out. Gives nothing unless the stream is well
// formed, ends with its final block in its last byte (only padding after it),
// and would inflate to exactly `largo` bytes (every match reaching back into
// the stream's own data, no preset dictionary).
// The forms without `tablas` make their own (and may throw std::bad_alloc).
std::optional<FinDeflate> RecorrerDeflate(const uint8_t* z, size_t m, size_t largo, TablasDeflate& tablas);
std::optional<FinDeflate> RecorrerDeflate(const uint8_t* z, size_t m, size_t largo);

// Makes the raw deflate stream z[0, m), which inflates to `largo` bytes and
// ends with a final block, joinable to a stream that follows it: the final
// block's BFINAL bit is cleared and an empty non-final stored block (three
// zero bits, padding to the byte, 00 00 FF FF) is appended, as a sync flush
// would end it. z must have room for 5 more bytes. Gives the new length (m + 4
// or m + 5), or 0 when RecorrerDeflate rejects the stream.
size_t QuitarFinal(uint8_t* z, size_t m, size_t largo, TablasDeflate& tablas);
size_t QuitarFinal(uint8_t* z, size_t m, size_t largo);
