// The part of a PNG that no row needs: the rest of its chunks, walked for
// their framing and checksums up to IEND without inflating the image data.
#pragma once

#include <cstddef>
#include <cstdint>

// Fed every byte of the file from its signature on, piece by piece. While it
// only watches (the decoder reads those bytes and checks them itself) it
// follows the chunks and each one's running CRC; once told to judge, it
// checks every chunk as the decoder checks those after the image data
// (libpng's png_read_end): a length up to 2^31 − 1, a type of four letters,
// a matching CRC, no second IHDR. Any other chunk, IDAT, PLTE or unknown, is
// passed over once its CRC matches; IEND ends the walk, and what follows it
// is not read.
class RecorridoPng {
 public:
  enum class Fin : uint8_t {
    sigue,     // more bytes are wanted
    iend,      // IEND and its CRC: the file is whole
    longitud,  // a length over 2^31 − 1 ("PNG unsigned integer out of range")
    tipo,      // a type that is not four letters ("invalid chunk type")
    crc,       // a checksum that does not match ("CRC error")
    ihdr,      // a second IHDR ("out of place")
  };

  // From here on, judge what comes (the bytes given so far were checked).
  void Juzgar() { juzgar_ = true; }

  // Takes [p, p + n); gives the bytes used: all of them, or fewer once the
  // walk has ended.
  size_t Recorrer(const uint8_t* p, size_t n);

  Fin fin() const { return fin_; }
  // The type of the chunk the walk is in, or ended on.
  const uint8_t* tipo() const { return cabecera_ + 4; }

 private:
  enum class Estado : uint8_t { firma, cabecera, datos, crc };

  void Cabecera();
  void Comprobar();

  bool juzgar_ = false;
  Estado estado_ = Estado::firma;
  Fin fin_ = Fin::sigue;
  uint8_t cabecera_[8] = {};  // length and type of the chunk being read
  uint8_t crcLeido_[4] = {};
  uint32_t leidos_ = 0;       // bytes of the signature, header or CRC so far
  uint32_t quedan_ = 0;       // data bytes of the chunk still to come
  uint32_t crc_ = 0;          // over the type and the data so far
};
