// Joining raw deflate streams into one.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes the raw deflate stream z[0, m), which inflates to `largo` bytes and
// ends with a final block, joinable to a stream that follows it: the final
// block's BFINAL bit is cleared and an empty non-final stored block (three
// zero bits, padding to the byte, 00 00 FF FF) is appended, as a sync flush
// would end it. z must have room for 5 more bytes. zlib's inflate with
// Z_BLOCK walks the blocks to find where the last one begins; `trabajo`
// (`largo` bytes) receives the inflated data. Gives the new length, or 0 when
// the stream does not inflate to exactly `largo` bytes.
size_t QuitarFinal(uint8_t* z, size_t m, size_t largo, uint8_t* trabajo);
