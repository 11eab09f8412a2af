#include "lienzo/union_deflate.h"

#include <bit>
#include <cstring>
#include <memory>

// The walk decodes every code of every block (there is no other way to find
// where a Huffman block ends) but writes no data: it only counts the bytes the
// stream would give and checks that each match reaches back into them. It
// takes about half the time of inflating with zlib, which matters because
// every band but the last is walked.

namespace {

// ---------------------------------------------------------------- bits

// The stream's bits, lowest bit of each byte first. Past the end of the data
// it reads zero bits; the callers check the position against the length.
class Bits {
 public:
  Bits(const uint8_t* z, size_t m) : z_(z), m_(m) {}

  // Leaves at least 56 bits in the buffer.
  void Llenar() {
    if (sig_ + 8 <= m_) {
      uint64_t v;
      std::memcpy(&v, z_ + sig_, 8);
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      // Whole bytes go in at bit n_; the byte at the new sig_ is partly in
      // already, at the same place where the next fill puts it again.
      buf_ |= v << n_;
      sig_ += (63 - n_) >> 3;
      n_ |= 56;
    } else {
      while (n_ <= 56) {
        const uint64_t b = sig_ < m_ ? z_[sig_] : 0;
        buf_ |= b << n_;
        ++sig_;
        n_ += 8;
      }
    }
  }
  uint64_t Ver() const { return buf_; }
  void Saltar(unsigned k) {
    buf_ >>= k;
    n_ -= k;
  }
  // The next k bits (k ≤ 16) as a number; needs k bits in the buffer.
  uint32_t Leer(unsigned k) {
    const uint32_t v = static_cast<uint32_t>(buf_ & ((uint64_t{1} << k) - 1));
    Saltar(k);
    return v;
  }
  size_t Posicion() const { return sig_ * 8 - n_; }  // bits read so far
  void IrAByte(size_t b) {
    sig_ = b;
    buf_ = 0;
    n_ = 0;
  }

 private:
  const uint8_t* z_;
  size_t m_;
  size_t sig_ = 0;  // the next byte to load
  uint64_t buf_ = 0;
  unsigned n_ = 0;  // bits of buf_ not yet read
};

// ---------------------------------------------------------------- tables

// A decoding table entry: bits 0-5 the bits the code takes with its extra
// bits, 6-9 the code's own length, 10-13 flags (what the code stands for;
// none for an invalid code), 14-17 the count of extra bits, 18-31 a value:
// the literal, a length's base, a distance's symbol, or for kSubtabla where
// the subtable starts (its index bits are then in the extra count).
constexpr uint32_t kLiteral = 1u << 10, kBase = 1u << 11, kFinBloque = 1u << 12, kSubtabla = 1u << 13;
constexpr uint32_t kInvalido = 0;

constexpr uint32_t Entrada(uint32_t largo, uint32_t tipo, uint32_t extra, uint32_t valor) {
  return (largo + extra) | (largo << 6) | tipo | (extra << 14) | (valor << 18);
}
constexpr uint32_t TotalDe(uint32_t e) { return e & 63; }
constexpr uint32_t LargoDe(uint32_t e) { return (e >> 6) & 15; }
constexpr uint32_t ExtraDe(uint32_t e) { return (e >> 14) & 15; }
constexpr uint32_t ValorDe(uint32_t e) { return e >> 18; }

constexpr uint16_t kBaseLargo[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kExtraLargo[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kBaseDist[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kExtraDist[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr int kMaxLargo = 15;
constexpr int kBitsLit = 11, kBitsDist = 8, kBitsLongitudes = 7;
// A primary table, then subtables for the longer codes: each code longer
// than the primary bits adds at most 2^(15 - bits) entries.
constexpr int kTamLit = (1 << kBitsLit) + 288 * (1 << (kMaxLargo - kBitsLit));
constexpr int kTamDist = (1 << kBitsDist) + 32 * (1 << (kMaxLargo - kBitsDist));

// The entry of symbol s for a code of length l.
uint32_t InfoLit(int s, uint32_t l) {
  if (s < 256) return Entrada(l, kLiteral, 0, static_cast<uint32_t>(s));
  if (s == 256) return Entrada(l, kFinBloque, 0, 0);
  if (s < 286) return Entrada(l, kBase, kExtraLargo[s - 257], kBaseLargo[s - 257]);
  return kInvalido;
}
uint32_t InfoDist(int s, uint32_t l) {
  return s < 30 ? Entrada(l, kBase, kExtraDist[s], static_cast<uint32_t>(s)) : kInvalido;
}
uint32_t InfoLongitud(int s, uint32_t l) { return Entrada(l, kLiteral, 0, static_cast<uint32_t>(s)); }

constexpr struct Invertidos {
  uint8_t v[256];
  constexpr Invertidos() : v() {
    for (int i = 0; i < 256; ++i)
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) v[i] = static_cast<uint8_t>(v[i] | (0x80 >> b));
  }
} kInvertidos;

// The lowest l bits of k in reverse order (l ≤ 16).
inline uint32_t Invertir(uint32_t k, int l) {
  return ((static_cast<uint32_t>(kInvertidos.v[k & 255]) << 8) | kInvertidos.v[(k >> 8) & 255]) >> (16 - l);
}

// Counts the codes of each length in largos[0, n) into `cuenta` and checks
// that they make a code the table can take: not over-subscribed, and
// complete but for what `incompletoValido` allows (see Construir). Sets
// `*incompleto` when some entries stay unused.
bool ContarLargos(const uint8_t* largos, int n, bool incompletoValido, int (&cuenta)[kMaxLargo + 1],
                  bool* incompleto) {
  for (int s = 0; s < n; ++s) ++cuenta[largos[s]];
  int maximo = 0;
  for (int l = 1; l <= kMaxLargo; ++l)
    if (cuenta[l]) maximo = l;
  int libres = 1;
  for (int l = 1; l <= kMaxLargo; ++l) {
    libres = 2 * libres - cuenta[l];
    if (libres < 0) return false;  // over-subscribed
  }
  if (libres > 0 && maximo != 0 && !(incompletoValido && maximo == 1)) return false;
  if (maximo == 0 && !incompletoValido) return false;
  *incompleto = libres > 0;
  return true;
}

// The codewords of a canonical code, bit-reversed (the stream sends them
// highest bit first), into codigo[s]; for the codes longer than `bits`, the
// index bits of the subtable under each prefix (subBits[p]) and the prefixes
// in the order first met. Gives how many prefixes there are.
int AsignarCodigos(const uint8_t* largos, int n, const int (&cuenta)[kMaxLargo + 1], int bits, uint32_t* codigo,
                   uint8_t* subBits, uint16_t* prefijos) {
  uint32_t siguiente[kMaxLargo + 1] = {};
  for (uint32_t l = 1, c = 0; l <= kMaxLargo; ++l) {
    c = (c + static_cast<uint32_t>(l > 1 ? cuenta[l - 1] : 0)) << 1;
    siguiente[l] = c;
  }
  const uint32_t mascara = (1u << bits) - 1;
  int nPrefijos = 0;
  for (int s = 0; s < n; ++s) {
    const int l = largos[s];
    if (!l) continue;
    const uint32_t r = Invertir(siguiente[l]++, l);
    codigo[s] = r;
    if (l > bits) {
      const uint32_t p = r & mascara;
      const uint8_t sb = static_cast<uint8_t>(l - bits);
      if (!subBits[p]) {  // the first code under this prefix
        subBits[p] = sb;
        prefijos[nPrefijos++] = static_cast<uint16_t>(p);
      } else if (sb > subBits[p]) {
        subBits[p] = sb;
      }
    }
  }
  return nPrefijos;
}

// Builds the canonical Huffman decoding table for the code lengths
// largos[0, n). Rejects an over-subscribed code and an incomplete one, except
// (as zlib allows) a code of a single 1-bit codeword, or of none at all,
// where `incompletoValido`. Unused entries decode as kInvalido.
bool Construir(const uint8_t* largos, int n, uint32_t (*info)(int, uint32_t), int bits, bool incompletoValido,
               uint32_t* tabla) {
  int cuenta[kMaxLargo + 1] = {};
  bool incompleto = false;
  if (!ContarLargos(largos, n, incompletoValido, cuenta, &incompleto)) return false;

  // A complete code fills every entry; an incomplete one leaves some invalid.
  const uint32_t prim = 1u << bits, mascara = prim - 1;
  if (incompleto)
    for (uint32_t i = 0; i < prim; ++i) tabla[i] = kInvalido;

  uint32_t codigo[288];
  uint8_t subBits[1 << kBitsLit] = {};
  uint16_t prefijos[288];
  const int nPrefijos = AsignarCodigos(largos, n, cuenta, bits, codigo, subBits, prefijos);
  uint32_t libre = prim;
  for (int i = 0; i < nPrefijos; ++i) {
    const uint32_t p = prefijos[i];
    tabla[p] = Entrada(0, kSubtabla, subBits[p], libre);
    if (incompleto)
      for (uint32_t j = 0; j < (1u << subBits[p]); ++j) tabla[libre + j] = kInvalido;
    libre += 1u << subBits[p];
  }
  for (int s = 0; s < n; ++s) {
    const int l = largos[s];
    if (!l) continue;
    const uint32_t e = info(s, static_cast<uint32_t>(l));
    const uint32_t r = codigo[s];
    if (l <= bits) {
      for (uint32_t i = r; i < prim; i += 1u << l) tabla[i] = e;
    } else {
      const uint32_t p = r & mascara;
      const uint32_t sub = ValorDe(tabla[p]), tam = 1u << ExtraDe(tabla[p]);
      for (uint32_t i = r >> bits; i < tam; i += 1u << (l - bits)) tabla[sub + i] = e;
    }
  }
  return true;
}

inline uint32_t Decodificar(const uint32_t* tabla, int bits, uint64_t v) {
  uint32_t e = tabla[v & ((uint64_t{1} << bits) - 1)];
  if (__builtin_expect((e & kSubtabla) != 0, 0))
    e = tabla[ValorDe(e) + ((v >> bits) & ((uint64_t{1} << ExtraDe(e)) - 1))];
  return e;
}

// ---------------------------------------------------------------- walk

static_assert(sizeof(TablasDeflate::lit) / sizeof(uint32_t) == kTamLit);
static_assert(sizeof(TablasDeflate::dist) / sizeof(uint32_t) == kTamDist);

class Recorrido {
 public:
  Recorrido(const uint8_t* z, size_t m, size_t largo, TablasDeflate& t)
      : z_(z), m_(m), largo_(largo), bits_(z, m), lit_(t.lit), dist_(t.dist) {}

  std::optional<FinDeflate> Correr() {
    for (;;) {
      const size_t inicio = bits_.Posicion();
      bits_.Llenar();
      const uint32_t final = bits_.Leer(1);
      const uint32_t tipo = bits_.Leer(2);
      bool bien;
      if (tipo == 0) bien = Almacenado();
      else if (tipo == 1) bien = Fijo();
      else if (tipo == 2) bien = Dinamico();
      else bien = false;
      if (!bien || bits_.Posicion() > 8 * m_) return std::nullopt;
      if (final) {
        const size_t fin = bits_.Posicion();
        if ((fin + 7) / 8 != m_ || hechos_ != largo_) return std::nullopt;
        return FinDeflate{inicio, fin};
      }
    }
  }

 private:
  bool Almacenado() {
    const size_t b = (bits_.Posicion() + 7) / 8;
    if (b + 4 > m_) return false;
    const size_t n = z_[b] | static_cast<size_t>(z_[b + 1]) << 8;
    const size_t nn = z_[b + 2] | static_cast<size_t>(z_[b + 3]) << 8;
    if ((n ^ 0xFFFF) != nn || b + 4 + n > m_ || n > largo_ - hechos_) return false;
    hechos_ += n;
    bits_.IrAByte(b + 4 + n);
    return true;
  }

  bool Fijo() {
    if (hay_ != kTablasFijas) {
      uint8_t l[288 + 32];
      for (int s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
      for (int s = 0; s < 32; ++s) l[288 + s] = 5;
      if (!Construir(l, 288, InfoLit, kBitsLit, true, lit_) ||
          !Construir(l + 288, 32, InfoDist, kBitsDist, true, dist_))
        return false;
      hay_ = kTablasFijas;
    }
    return Codigos();
  }

  bool Dinamico() {
    bits_.Llenar();
    const int hlit = static_cast<int>(bits_.Leer(5)) + 257;
    const int hdist = static_cast<int>(bits_.Leer(5)) + 1;
    const int hclen = static_cast<int>(bits_.Leer(4)) + 4;
    if (hlit > 286 || hdist > 30) return false;
    static constexpr uint8_t kOrden[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t lcl[19] = {};
    for (int i = 0; i < hclen; ++i) {
      bits_.Llenar();
      lcl[kOrden[i]] = static_cast<uint8_t>(bits_.Leer(3));
    }
    uint32_t tcl[1 << kBitsLongitudes];
    if (!Construir(lcl, 19, InfoLongitud, kBitsLongitudes, false, tcl)) return false;
    uint8_t l[286 + 30];
    const int total = hlit + hdist;
    for (int i = 0; i < total;) {
      bits_.Llenar();
      const uint32_t e = tcl[bits_.Ver() & ((1u << kBitsLongitudes) - 1)];
      if (e == kInvalido) return false;
      bits_.Saltar(TotalDe(e));
      const uint32_t s = ValorDe(e);
      if (s < 16) {
        l[i++] = static_cast<uint8_t>(s);
        continue;
      }
      uint8_t valor = 0;
      int veces;
      if (s == 16) {
        if (i == 0) return false;
        valor = l[i - 1];
        veces = 3 + static_cast<int>(bits_.Leer(2));
      } else if (s == 17) {
        veces = 3 + static_cast<int>(bits_.Leer(3));
      } else {
        veces = 11 + static_cast<int>(bits_.Leer(7));
      }
      if (i + veces > total) return false;
      while (veces--) l[i++] = valor;
    }
    if (l[256] == 0) return false;  // no end-of-block code
    hay_ = kTablasDinamicas;
    return Construir(l, hlit, InfoLit, kBitsLit, true, lit_) &&
           Construir(l + hlit, hdist, InfoDist, kBitsDist, true, dist_) && Codigos();
  }

  // The codes of one Huffman block, up to its end-of-block code. The hot
  // loop of the walk: the reader's state is kept in locals, up to three
  // literals are decoded from one fill of the buffer, and a distance's value
  // is only worked out while the data is shorter than the longest distance
  // (past that, every distance reaches back into the stream's own bytes).
  bool Codigos() {
    Bits b = bits_;
    size_t hechos = hechos_;
    const size_t largo = largo_;
    const uint32_t* lit = lit_;
    const uint32_t* dist = dist_;
    bool bien = false;
    for (;;) {
      b.Llenar();
      uint32_t e = Decodificar(lit, kBitsLit, b.Ver());
      if (e & kLiteral) {
        // Each literal code has at most 15 bits: three fit in the 56.
        b.Saltar(TotalDe(e));
        ++hechos;
        e = Decodificar(lit, kBitsLit, b.Ver());
        if (e & kLiteral) {
          b.Saltar(TotalDe(e));
          ++hechos;
          e = Decodificar(lit, kBitsLit, b.Ver());
          if (e & kLiteral) {
            b.Saltar(TotalDe(e));
            if (++hechos > largo) break;
            continue;
          }
        }
        if (hechos > largo) break;
        b.Llenar();  // the bits that gave e stay where they are
      }
      if (!(e & kBase)) {
        if (e & kFinBloque) {
          b.Saltar(TotalDe(e));
          bien = true;
        }
        break;
      }
      // A match: length code and extra bits (at most 20 bits), then the
      // distance code and extra bits (at most 28), all within the 56 bits.
      const size_t longitud = ValorDe(e) + ((b.Ver() >> LargoDe(e)) & ((uint64_t{1} << ExtraDe(e)) - 1));
      b.Saltar(TotalDe(e));
      const uint32_t d = Decodificar(dist, kBitsDist, b.Ver());
      if (!(d & kBase)) break;
      if (__builtin_expect(hechos < 32768, 0)) {
        const size_t distancia = kBaseDist[ValorDe(d)] + ((b.Ver() >> LargoDe(d)) & ((uint64_t{1} << ExtraDe(d)) - 1));
        if (distancia > hechos) break;
      }
      b.Saltar(TotalDe(d));
      if (longitud > largo - hechos) break;
      hechos += longitud;
    }
    bits_ = b;
    hechos_ = hechos;
    return bien;
  }

  const uint8_t* z_;
  size_t m_, largo_;
  Bits bits_;
  size_t hechos_ = 0;          // bytes the blocks so far inflate to
  enum { kSinTablas, kTablasFijas, kTablasDinamicas } hay_ = kSinTablas;  // what lit_ and dist_ hold
  uint32_t* lit_;
  uint32_t* dist_;
};

}  // namespace

std::optional<FinDeflate> RecorrerDeflate(const uint8_t* z, size_t m, size_t largo, TablasDeflate& tablas) {
  Recorrido r(z, m, largo, tablas);
  return r.Correr();
}

std::optional<FinDeflate> RecorrerDeflate(const uint8_t* z, size_t m, size_t largo) {
  const std::unique_ptr<TablasDeflate> t = std::make_unique_for_overwrite<TablasDeflate>();
  return RecorrerDeflate(z, m, largo, *t);
}

size_t QuitarFinal(uint8_t* z, size_t m, size_t largo) {
  const std::unique_ptr<TablasDeflate> t = std::make_unique_for_overwrite<TablasDeflate>();
  return QuitarFinal(z, m, largo, *t);
}

size_t QuitarFinal(uint8_t* z, size_t m, size_t largo, TablasDeflate& tablas) {
  const std::optional<FinDeflate> f = RecorrerDeflate(z, m, largo, tablas);
  if (!f) return 0;
  z[f->bitUltimoBloque / 8] = static_cast<uint8_t>(z[f->bitUltimoBloque / 8] & ~(1u << (f->bitUltimoBloque % 8)));
  const unsigned usados = static_cast<unsigned>(f->bitFin % 8);  // bits of the last byte in use; 0: all
  if (usados) z[m - 1] = static_cast<uint8_t>(z[m - 1] & ((1u << usados) - 1));
  // The stored block's three header bits (zero) and its padding go into the
  // last byte when it has three spare bits, else into a new byte.
  if (usados == 0 || usados > 5) z[m++] = 0;
  z[m++] = 0x00;
  z[m++] = 0x00;
  z[m++] = 0xFF;
  z[m++] = 0xFF;
  return m;
}
