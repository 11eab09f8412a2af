// The part of a sequential JPEG that no row needs: the rest of its scan's
// entropy-coded data and the markers after it, walked for their structure
// up to the end of image without being decoded.
#pragma once

#include <cstddef>
#include <cstdint>

// Fed the bytes of the scan's data from its first byte on, piece by piece:
// the data may hold stuffed FF 00 pairs, fill bytes (FF FF) and restart
// markers; any other marker ends the data. After it come segments with a
// length, skipped by their length (DHT, DAC, DQT, DRI, DNL, APPn, COM),
// parameterless markers (RSTn, TEM), stray bytes (which libjpeg passes over
// too) and EOI. After the end of image the content must end, or go on with
// another picture's start of image (a camera's second picture, a phone's
// gain map), which ends the walk unread; any other byte there fails it, as
// a gap in the data that holds an end of image does. A second SOI, SOF or
// SOS, or a marker no JPEG has, fails it, as libjpeg fails it after the
// data of a file's one scan; so does a table segment whose
// length cannot be (libjpeg's "Bogus marker length"), and 64 or more zero
// bytes in a row in the data, which no encoder writes but where zero bits
// are blocks of one flat colour with the scan's tables (a flat region coded
// with optimised tables is a long run of zero bits): a gap that a partial
// download left filled with zeros.
class RecorridoJpeg {
 public:
  enum class Fin : uint8_t {
    sigue,        // more bytes are wanted
    eoi,          // the end of image: the file is whole if the content ends here
    otra,         // the end of image and another picture's start after it: the file is whole
    tras,         // bytes after the end of image that start no picture
    ceros,        // kCeros zero bytes in a row
    soi,          // a second start of image
    sof,          // a second frame header (SOF0, 1, 2, 9, 10)
    proceso,      // a frame header of a kind libjpeg does not read (SOF3, 5 to 8, 11, 13 to 15)
    sos,          // a second scan in a file of one
    desconocido,  // a marker no JPEG has (marcador() says which)
    longitud,     // a DHT, DAC, DQT or DRI segment whose length cannot be
  };

  static constexpr uint32_t kCeros = 64;

  // `cerosPlanos`: zero bits decode as flat blocks with the scan's tables,
  // so that runs of zero bytes are no sign of damage.
  RecorridoJpeg() = default;
  explicit RecorridoJpeg(bool cerosPlanos) : cerosPlanos_(cerosPlanos) {}

  // Walks [p, p + n); gives the bytes used: all of them, or fewer once it
  // has ended (then the rest is not looked at).
  size_t Recorrer(const uint8_t* p, size_t n);

  Fin fin() const { return fin_; }
  // Whether the walk wants more bytes: before the end of image, and after
  // it until the content ends or another picture starts.
  bool sigue() const { return fin_ == Fin::sigue || fin_ == Fin::eoi; }
  // Whether the content may end here, or the walk has ended on a whole file.
  bool entero() const { return fin_ == Fin::eoi || fin_ == Fin::otra; }
  int marcador() const { return marcador_; }  // the marker that ended the walk

 private:
  enum class Estado : uint8_t { datos, ff, longitudAlta, longitudBaja, saltar, tras, trasFf };

  size_t Datos(const uint8_t* p, size_t i, size_t n);
  bool Cero();
  void Marcador(uint8_t codigo);
  void Segmento();

  bool cerosPlanos_ = false;
  Estado estado_ = Estado::datos;
  Fin fin_ = Fin::sigue;
  uint8_t marcador_ = 0;
  uint32_t ceros_ = 0;     // zero bytes in a row so far
  uint32_t longitud_ = 0;  // of the segment being read
  size_t saltar_ = 0;      // bytes of it still to skip
};
