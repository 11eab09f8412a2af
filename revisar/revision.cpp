#include "revisar/revision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "revisar/contraste.h"
#include "revisar/texto_es.h"
#include "tipografia/utf8.h"

const char* NombreGravedad(Gravedad g) {
  switch (g) {
    case Gravedad::error:
      return "error";
    case Gravedad::aviso:
      return "aviso";
    case Gravedad::nota:
      return "nota";
  }
  return "nota";
}

Caja Interseccion(const Caja& a, const Caja& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

namespace {

// ---------------------------------------------------------------- places

constexpr Caja kPagina{0, 0, pagAncho, pagAlto};
constexpr Caja kBanda{0, arribaBanda, pagAncho, arribaBanda + AltoAreaTitulo};
constexpr Caja kBarraArriba{margenBarra, 0, pagAncho - margenBarra, altoBarra};
constexpr Caja kBarraAbajo{margenBarra, pagAlto - altoBarra, pagAncho - margenBarra, pagAlto};
constexpr Caja kHuecoImagen{imagenX, imagenY, pagAncho, pagAlto};
constexpr int kMargenCorte = 35;  // 3 mm at 300 pixels per inch

Caja TintaDe(const InformeLinea& l) { return {l.x0, l.y0, l.x1, l.y1}; }
Caja HuecoDe(const InformeLinea& l, double altoLinea) {
  // The line's slot: altoLinea above its baseline, across its measured width.
  return {static_cast<long long>(std::floor(l.plumaX)), static_cast<long long>(std::floor(l.base - altoLinea)),
          static_cast<long long>(std::ceil(l.plumaX + l.ancho)), l.base};
}

// The four texts of the cover.
struct Texto {
  const char* clave;   // "titulo"
  const char* nombre;  // "el título"
  const char* del;     // "del título"
  const char* fuente;
  double minimo;       // the contrast it needs: large text 3, the subtitle 4.5
};
constexpr Texto kTitulo{"titulo", "el título", "del título", fuenteTitulo, 3.0};
constexpr Texto kSubtitulo{"subtitulo", "el subtítulo", "del subtítulo", fuenteTitulo, 4.5};
constexpr Texto kEditorial{"editorial", "la editorial", "de la editorial", fuenteEditorial, 3.0};
constexpr Texto kAutor{"autor", "el autor", "del autor", fuenteAutor, 3.0};

std::string Px(double v) { return Decimal(v, 0) + " px"; }

// ---------------------------------------------------------------- findings

class Hallazgos {
 public:
  Hallazgo& Anadir(Gravedad g, std::string clase, std::string resumen, std::string mensaje) {
    Hallazgo& h = lista_.emplace_back();
    h.gravedad = g;
    h.clase = std::move(clase);
    h.resumen = std::move(resumen);
    h.mensaje = std::move(mensaje);
    return h;
  }
  std::vector<Hallazgo>& lista() { return lista_; }

 private:
  std::vector<Hallazgo> lista_;
};

void Anclar(Hallazgo& h, long long x, long long y) {
  h.hayAncla = true;
  h.anclaX = std::clamp<long long>(x, 0, pagAncho - 1);
  h.anclaY = std::clamp<long long>(y, 0, pagAlto - 1);
}

void Rojo(Hallazgo& h, const Caja& c) {
  const Caja v = Interseccion(c, kPagina);
  if (!v.vacia()) h.marcas.push_back({Marca::rojo, v});
}

Valor Lista(const std::vector<int>& v) {
  std::vector<Valor> e(v.begin(), v.end());
  return Valor(std::move(e));
}

// "la línea 3", "las líneas 1, 2 y 9"; past twelve, the first ones and how many more.
std::string Lineas(const std::vector<int>& v) {
  std::vector<std::string> t;
  for (size_t i = 0; i < v.size() && i < 12; ++i) t.push_back(std::to_string(v[i]));
  if (v.size() > 12) t.push_back("otras " + std::to_string(v.size() - 12));
  return (v.size() == 1 ? "la línea " : "las líneas ") + Enumerar(t);
}

// ---------------------------------------------------------------- answers

void RevisarRespuestas(const Respuestas& r, Hallazgos& h) {
  // Carriage returns left by CR LF line ends.
  struct {
    const std::string* texto;
    const char* clave;
    const char* del;     // "del título"
    const char* efecto;  // what the carriage return does to it
  } respuestas[] = {
      {&r.titulo, kTitulo.clave, kTitulo.del, "no se ve: cuenta como blanco"},
      {&r.subtitulo, kSubtitulo.clave, kSubtitulo.del, "no se ve: cuenta como blanco"},
      {&r.autor, kAutor.clave, kAutor.del, "se dibuja como un carácter más"},
      {&r.editorial, kEditorial.clave, kEditorial.del, "se dibuja como un carácter más"},
      {&r.color, "color", "del color", "ya no es una letra sola"},
  };
  std::vector<std::string> partes;
  std::vector<Valor> claves;
  for (const auto& x : respuestas)
    if (!x.texto->empty() && x.texto->back() == '\r') {
      partes.push_back(std::string(x.del) + " (" + x.efecto + ")");
      claves.emplace_back(x.clave);
    }
  if (!partes.empty()) {
    Hallazgo& f = h.Anadir(Gravedad::aviso, "retorno_carro", "con respuestas en líneas CR LF",
                           "las respuestas tienen finales de línea CR LF: queda un retorno de carro al final " +
                               Enumerar(partes) + "; guarde las respuestas con finales LF (dos2unix respuestas.txt)");
    f.campos.emplace_back("respuestas", Valor(std::move(claves)));
  }

  // The colour letter.
  static const std::map<std::string, const char*> kNombres = {
      {"N", "negra"}, {"R", "roja"}, {"V", "verde"}, {"A", "azul"}, {"M", "amarilla"}};
  const bool reconocido = kNombres.count(r.color) != 0;
  const Color c = ElegirColorTema(r.color);
  const Valor rgb(std::vector<Valor>{int{c.r}, int{c.g}, int{c.b}});
  if (!reconocido) {
    std::string porque = "no es N, R, V, A ni M";
    if (r.color.size() == 2 && r.color[1] == '\r' && kNombres.count(r.color.substr(0, 1)) != 0)
      porque = "no es «" + r.color.substr(0, 1) + "» por el retorno de carro del final";
    Hallazgo& f = h.Anadir(Gravedad::aviso, "color_no_reconocido", "con un color que no es una de las cinco letras",
                           "la respuesta del color " + Cita(r.color) + " " + porque +
                               ": la portada saldrá azul (60, 92, 153); responda con una sola letra mayúscula");
    f.campos.emplace_back("respuesta", r.color);
    f.campos.emplace_back("color", rgb);
  } else {
    Hallazgo& f = h.Anadir(Gravedad::nota, "color", "con el color elegido",
                           std::string("la portada será ") + kNombres.at(r.color) + " (" + std::to_string(c.r) + ", " +
                               std::to_string(c.g) + ", " + std::to_string(c.b) + ")");
    f.campos.emplace_back("respuesta", r.color);
    f.campos.emplace_back("color", rgb);
  }

}

// Bytes that are not UTF-8 in the four texts, and how each drawn text shows
// them (its lines as the steps reported them, none when its font failed).
void RevisarUtf8(const Respuestas& r, const std::map<std::string, std::vector<const InformeLinea*>>& dibujadas,
                 Hallazgos& h) {
  const struct {
    const std::string* texto;
    const Texto* de;
  } respuestas[] = {
      {&r.titulo, &kTitulo}, {&r.subtitulo, &kSubtitulo}, {&r.autor, &kAutor}, {&r.editorial, &kEditorial}};
  for (const auto& x : respuestas) {
    std::vector<int> malos;
    for (size_t i = 0; i < x.texto->size();) {
      const PuntoCodigo p = LeerPunto(*x.texto, i);
      if (p.invalido()) malos.push_back(static_cast<int>(i));
      i += p.largo;
    }
    if (malos.empty()) continue;
    // How the font draws them: its U+FFFD, or its missing-glyph box.
    bool caja = false, reemplazo = false;
    Hallazgo f0;
    auto it = dibujadas.find(x.de->clave);
    if (it != dibujadas.end())
      for (const InformeLinea* l : it->second)
        for (const CaracterAusente& c : l->ausentes) {
          if (!c.invalido) continue;
          (c.sinGlifo ? caja : reemplazo) = true;
          if (c.x0 < c.x1 && f0.marcas.size() < 1000) f0.marcas.push_back({Marca::glifo, {c.x0, c.y0, c.x1, c.y1}});
        }
    std::string como = "como U+FFFD o como la caja de glifo ausente";
    if (caja && !reemplazo) como = "como la caja de glifo ausente (la fuente no tiene U+FFFD)";
    if (reemplazo && !caja) como = "como el carácter de reemplazo U+FFFD (�)";
    std::vector<std::string> pos;
    for (size_t k = 0; k < malos.size() && k < 8; ++k) pos.push_back(std::to_string(malos[k] + 1));
    if (malos.size() > 8) pos.push_back("…");
    Hallazgo& f = h.Anadir(
        Gravedad::aviso, "utf8_invalido", "con texto que no es UTF-8",
        std::string(x.de->nombre) + " tiene " + std::to_string(malos.size()) +
            (malos.size() == 1 ? " byte que no es UTF-8 válido (el byte " : " bytes que no son UTF-8 válido (bytes ") +
            Enumerar(pos) + "): se dibuja" + (malos.size() == 1 ? " " : "n ") + como +
            "; guarde las respuestas en UTF-8");
    f.campos.emplace_back("respuesta", x.de->clave);
    f.campos.emplace_back("bytes", Lista(malos));
    f.campos.emplace_back("dibujo", caja && !reemplazo ? "caja" : reemplazo && !caja ? "U+FFFD" : "ambos");
    f.marcas = std::move(f0.marcas);
    if (!f.marcas.empty()) Anclar(f, f.marcas[0].caja.x0 - 10, f.marcas[0].caja.y0 - 100);
  }
}

// ---------------------------------------------------------------- picture choice

struct Eleccion {
  std::string fichImagen;  // the picture painted; empty when none can be
};

// A FIFO (links followed): opening it to read waits for a writer, so the
// review does not load it.
bool EsFifo(const std::string& ruta) {
  struct stat st;
  return ::stat(ruta.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

void AvisoFifo(const std::vector<std::string>& rutas, bool todas, Hallazgos& h) {
  std::vector<std::string> citas;
  std::vector<Valor> valores;
  for (const std::string& r : rutas) citas.push_back(Cita(r, 200)), valores.emplace_back(r);
  Hallazgo& f = h.Anadir(todas ? Gravedad::error : Gravedad::aviso, "imagen_fifo", "con una imagen que es una FIFO",
                         Enumerar(citas) + (rutas.size() == 1 ? " es una FIFO" : " son FIFO") +
                             ": brenilla se queda esperando a que alguien escriba en ella y no acaba; "
                             "ponga ahí un fichero de imagen");
  f.campos.emplace_back("rutas", Valor(std::move(valores)));
  Anclar(f, kHuecoImagen.x0 + 40, kHuecoImagen.y0 + 100);
}

Eleccion RevisarEleccion(Hallazgos& h) {
  Eleccion e;
  if (HayImagenFija()) {
    if (EsFifo("./imagen.png")) {
      AvisoFifo({"./imagen.png"}, true, h);
      return e;
    }
    e.fichImagen = "./imagen.png";
    return e;
  }
  Resultado<std::vector<std::string>> lista = ListarImagenes();
  if (!lista) {
    Hallazgo& f = h.Anadir(Gravedad::error, "carpeta_imagenes_falla", "sin imagen que dibujar",
                           "no hay imagen.png y la carpeta de imágenes no se puede usar: " + Cita(lista.fallo().texto, 400) +
                               "; brenilla lo escribe en la salida estándar y acaba con estado 0 sin hacer la portada; "
                               "ponga la imagen como imagen.png o imágenes en imagenes/");
    f.campos.emplace_back("texto", lista.fallo().texto);
    f.campos.emplace_back("estado", 0);
    Anclar(f, kHuecoImagen.x0 + 40, kHuecoImagen.y0 + 40);
    return e;
  }
  std::vector<Valor> fallan;
  std::vector<std::string> textos, fifos;
  for (const std::string& nombre : *lista) {
    const std::string ruta = "./imagenes/" + nombre;
    if (EsFifo(ruta)) {
      fifos.push_back(ruta);
      continue;
    }
    // Loaded as brenilla loads it, through to its end, nothing kept: a
    // folder of camera photos costs no more memory than one.
    Resultado<void> im = ComprobarImagen(ruta);
    if (!im) {
      fallan.push_back(Valor::Objeto({{"ruta", ruta}, {"texto", im.fallo().texto}}));
      textos.push_back(Cita(ruta, 200) + " da " + Cita(im.fallo().texto, 400));
    } else if (e.fichImagen.empty()) {
      e.fichImagen = ruta;
    }
  }
  if (!fifos.empty()) AvisoFifo(fifos, fifos.size() == lista->size(), h);
  const size_t total = lista->size(), n = fallan.size();
  {
    Hallazgo& f = h.Anadir(Gravedad::nota, "carpeta_imagenes", "con la imagen elegida al azar",
                           "no hay imagen.png: " +
                               (total == 1 ? std::string("cada ejecución dibuja la única entrada de imagenes/")
                                           : "cada ejecución dibuja al azar una de las " + std::to_string(total) +
                                                 " entradas de imagenes/") +
                               (e.fichImagen.empty() ? std::string()
                                                     : "; esta revisión muestra " + Cita(e.fichImagen, 200)));
    f.campos.emplace_back("entradas", total);
    f.campos.emplace_back("muestra", e.fichImagen);
  }
  if (n == 0) return e;
  std::string mensaje = std::to_string(n) + " de " + std::to_string(total) + " entradas fallan: ";
  if (n == total) {
    mensaje += "ninguna ejecución hace la portada";
  } else {
    mensaje += "una ejecución de cada " + Decimal(static_cast<double>(total) / static_cast<double>(n), 1) +
               " no hace la portada";
  }
  mensaje += " (brenilla acaba con estado 1): " + Enumerar(textos) + "; quite o arregle esas entradas";
  Hallazgo& f = h.Anadir(n == total ? Gravedad::error : Gravedad::aviso, "imagenes_fallan",
                         "con entradas de imagenes/ que fallan", mensaje);
  f.campos.emplace_back("fallan", n);
  f.campos.emplace_back("total", total);
  f.campos.emplace_back("cada", static_cast<double>(total) / static_cast<double>(n));
  f.campos.emplace_back("entradas", Valor(std::move(fallan)));
  f.campos.emplace_back("estado", 1);
  Anclar(f, kHuecoImagen.x0 + 40, kHuecoImagen.y0 + 40);
  return e;
}

// ---------------------------------------------------------------- blocks

std::string Filas(long long a, long long b) { return std::to_string(a) + "–" + std::to_string(b); }

// The lines of a block, as a note.
void NotaBloque(const InformeBloque& b, const Texto& t, Hallazgos& h) {
  std::string lineas;
  std::vector<Valor> campos;
  for (size_t i = 0; i < b.lineas.size(); ++i) {
    const InformeLinea& l = b.lineas[i];
    if (i < 12) {
      lineas += "; " + std::to_string(i + 1) + " " + Cita(l.texto, 40) + " " + Px(l.ancho);
    } else if (i == 12) {
      lineas += "; …";
    }
    campos.push_back(Valor::Objeto({{"texto", l.texto}, {"ancho", l.ancho}, {"x", l.plumaX}, {"base", l.base}}));
  }
  if (b.lineas.empty()) {
    Hallazgo& f = h.Anadir(Gravedad::nota, std::string(t.clave) + "_vacio", std::string("sin ") + (t.clave[0] == 't' ? "título" : "subtítulo"),
                           std::string(t.nombre) + " está vacío: no se dibuja nada");
    f.campos.emplace_back("lineas", 0);
    return;
  }
  const long long arriba = static_cast<long long>(std::floor(b.arriba));
  const long long abajo = b.ultima.base - 1;
  Hallazgo& f = h.Anadir(Gravedad::nota, std::string(t.clave) + "_lineas",
                         std::string("con ") + t.nombre + " compuesto",
                         std::string(t.nombre) + " ocupa " + std::to_string(b.n) + (b.n == 1 ? " línea" : " líneas") +
                             ", de la fila " + std::to_string(arriba) + " a la " + std::to_string(abajo) +
                             " (hueco de la primera línea a última línea base), ancho " + Px(b.ancho) +
                             (b.n > b.lineas.size() ? " (se revisan las primeras " + std::to_string(b.lineas.size()) + ")"
                                                    : std::string()) +
                             lineas);
  f.campos.emplace_back("n_lineas", b.n);
  f.campos.emplace_back("arriba", arriba);
  f.campos.emplace_back("abajo", abajo);
  f.campos.emplace_back("ancho_ajuste", b.ancho);
  f.campos.emplace_back("lineas", Valor(std::move(campos)));
}

// Lines wider than the wrap width, and empty lines, of either block.
void LineasRaras(const InformeBloque& b, const Texto& t, Hallazgos& h) {
  std::vector<int> vacias, anchas;
  size_t peor = 0;
  Hallazgo f0;
  for (size_t i = 0; i < b.lineas.size(); ++i) {
    const InformeLinea& l = b.lineas[i];
    const int n = static_cast<int>(i + 1);
    if (l.texto.empty()) vacias.push_back(n);
    if (l.ancho <= b.ancho) continue;
    if (anchas.empty() || l.ancho > b.lineas[peor].ancho) peor = i;
    anchas.push_back(n);
    const Caja hueco = HuecoDe(l, b.altoLinea);
    Rojo(f0, {static_cast<long long>(b.x0 + b.ancho), hueco.y0, hueco.x1, hueco.y1});
  }
  if (!anchas.empty()) {
    // The widest one told in full, the others by number.
    const InformeLinea& l = b.lineas[peor];
    const double fin = l.plumaX + l.ancho, exceso = l.ancho - b.ancho;
    const double cortado = std::max(0.0, fin - pagAncho);
    std::string m = "la línea " + std::to_string(peor + 1) + " " + t.del + ", " + Cita(l.texto, 30) + ", mide " +
                    Px(l.ancho) + ", " + Px(exceso) + " más que el ancho de " + Px(b.ancho) +
                    " (una palabra sin blancos donde partirla)";
    m += cortado > 0 ? "; pasa del borde derecho de la página y se pierden " + Px(cortado)
                     : "; se sale del margen derecho";
    if (anchas.size() > 1) m += "; en todo, " + Lineas(anchas) + " son más anchas que su caja";
    m += "; parta la palabra o acórtela";
    Hallazgo& f = h.Anadir(Gravedad::aviso, std::string(t.clave) + "_linea_ancha",
                           std::string("con una línea ") + t.del + " más ancha que su caja", m);
    f.campos.emplace_back("linea", static_cast<int>(peor + 1));
    f.campos.emplace_back("texto", l.texto);
    f.campos.emplace_back("ancho", l.ancho);
    f.campos.emplace_back("exceso", exceso);
    f.campos.emplace_back("cortado", cortado);
    f.campos.emplace_back("lineas", Lista(anchas));
    f.marcas = std::move(f0.marcas);
    const Caja hueco = HuecoDe(l, b.altoLinea);
    Anclar(f, static_cast<long long>(b.x0 + b.ancho) - 30, hueco.y0);
  }
  if (!vacias.empty()) {
    Hallazgo& f = h.Anadir(
        Gravedad::aviso, std::string(t.clave) + "_linea_vacia", std::string("con una línea vacía en ") + t.nombre,
        (Lineas(vacias)) + " " + t.del +
            (vacias.size() == 1 ? " queda vacía" : " quedan vacías") +
            " (por los blancos del principio o del final) pero cuenta" + (vacias.size() == 1 ? "" : "n") +
            " en el bloque, que se desplaza; quite esos blancos");
    f.campos.emplace_back("lineas", Lista(vacias));
    const InformeLinea& l = b.lineas[static_cast<size_t>(vacias[0] - 1)];
    Anclar(f, static_cast<long long>(b.x0), static_cast<long long>(l.base - b.altoLinea));
  }
}

void RevisarTitulo(const InformeBloque& b, Hallazgos& h) {
  NotaBloque(b, kTitulo, h);
  if (b.lineas.empty()) return;
  LineasRaras(b, kTitulo, h);
  const long long arriba = static_cast<long long>(std::floor(b.arriba));
  const long long ultimaBase = b.ultima.base;
  const long long sobraArriba = std::max(0LL, kBanda.y0 - arriba), sobraAbajo = std::max(0LL, ultimaBase - kBanda.y1);
  if (sobraArriba == 0 && sobraAbajo == 0) return;
  std::vector<int> fuera;
  for (size_t i = 0; i < b.lineas.size(); ++i) {
    const Caja c = HuecoDe(b.lineas[i], b.altoLinea);
    if (c.y0 < kBanda.y0 || c.y1 > kBanda.y1) fuera.push_back(static_cast<int>(i + 1));
  }
  std::string m = "el título sale de la banda (filas 200–1119):";
  if (sobraArriba) {
    m += " empieza en la fila " + std::to_string(arriba) + ", " + Px(static_cast<double>(sobraArriba)) + " por encima";
    if (arriba < 0) m += " (" + Px(static_cast<double>(-arriba)) + " fuera de la página)";
  }
  if (sobraAbajo) {
    m += std::string(sobraArriba ? ", y" : "") + " acaba en la fila " + std::to_string(ultimaBase - 1) + ", " +
         Px(static_cast<double>(sobraAbajo)) + " por debajo";
    if (ultimaBase > imagenY) m += " (ya sobre la imagen, que empieza en la fila 1320)";
  }
  m += "; " + Lineas(fuera) + " de " + std::to_string(b.n) + " quedan fuera, sobre la página blanca o la imagen; acorte el título";
  Hallazgo& f = h.Anadir(Gravedad::aviso, "titulo_fuera_banda", "con el título fuera de la banda", m);
  f.campos.emplace_back("arriba", arriba);
  f.campos.emplace_back("abajo", ultimaBase - 1);
  f.campos.emplace_back("sobra_arriba", sobraArriba);
  f.campos.emplace_back("sobra_abajo", sobraAbajo);
  f.campos.emplace_back("lineas_fuera", Lista(fuera));
  const long long x0 = static_cast<long long>(b.x0), x1 = static_cast<long long>(b.x0 + b.ancho);
  if (sobraArriba) Rojo(f, {x0, arriba, x1, kBanda.y0});
  if (sobraAbajo) Rojo(f, {x0, kBanda.y1, x1, ultimaBase});
  Anclar(f, x0 - 130, sobraArriba ? std::max(0LL, arriba) : kBanda.y1);
}

void RevisarSubtitulo(const InformeBloque& b, Hallazgos& h) {
  NotaBloque(b, kSubtitulo, h);
  if (b.lineas.empty()) return;
  LineasRaras(b, kSubtitulo, h);
  std::vector<int> barra, encima, banda;
  std::vector<Marca> marcas[3];
  for (size_t i = 0; i < b.lineas.size(); ++i) {
    const InformeLinea& l = b.lineas[i];
    if (!l.hayTinta) continue;
    const int n = static_cast<int>(i + 1);
    const Caja tinta = TintaDe(l);
    if (!Interseccion(tinta, kBarraArriba).vacia()) {
      barra.push_back(n);
      marcas[0].push_back({Marca::rojo, Interseccion(tinta, kBarraArriba)});
    }
    if (tinta.y0 < 0) {
      encima.push_back(n);
      marcas[1].push_back({Marca::rojo, Interseccion(tinta, {tinta.x0, 0, tinta.x1, altoBarra})});
    }
    if (tinta.y1 > kBanda.y0) {
      banda.push_back(n);
      marcas[2].push_back({Marca::rojo, Interseccion(tinta, {tinta.x0, kBanda.y0, tinta.x1, tinta.y1})});
    }
  }
  auto anadir = [&](std::vector<int>& lineas, std::vector<Marca>& ms, const char* clase, const char* resumen,
                    const std::string& una, const std::string& varias, const std::string& resto) {
    if (lineas.empty()) return;
    Hallazgo& f = h.Anadir(Gravedad::aviso, clase, resumen,
                           Lineas(lineas) + " del subtítulo " + (lineas.size() == 1 ? una : varias) + resto);
    f.campos.emplace_back("lineas", Lista(lineas));
    for (const Marca& m : ms)
      if (!m.caja.vacia()) f.marcas.push_back(m);
    const Caja primera = TintaDe(b.lineas[static_cast<size_t>(lineas[0] - 1)]);
    Anclar(f, primera.x0 - 130, std::max(0LL, primera.y0));
  };
  anadir(barra, marcas[0], "subtitulo_bajo_barra", "con el subtítulo bajo la barra superior",
         "pasa", "pasan", " bajo la barra superior (filas 0–19, columnas 60–2419), que se pinta encima; acorte el subtítulo");
  anadir(encima, marcas[1], "subtitulo_fuera_pagina", "con el subtítulo fuera de la página",
         "empieza", "empiezan", " por encima de la página y se corta en su borde superior; acorte el subtítulo a dos líneas");
  anadir(banda, marcas[2], "subtitulo_en_banda", "con el subtítulo metido en la banda",
         "baja", "bajan", " hasta la banda (fila 200 en adelante), sobre ella y sobre el título; acorte el subtítulo");
}

// ---------------------------------------------------------------- foot

void RevisarPie(const InformePortada& inf, bool hayEditorial, bool hayAutor, Hallazgos& h) {
  const InformeLinea& e = inf.editorial;
  const InformeLinea& a = inf.autor;
  std::vector<std::string> partes;
  if (hayEditorial)
    partes.push_back("la editorial va de x = " + Decimal(e.plumaX, 0) + " a x = " + Decimal(e.plumaX + e.ancho, 0));
  if (hayAutor)
    partes.push_back("el autor va de x = " + Decimal(a.plumaX, 0) + " a x = " + Decimal(a.plumaX + a.ancho, 0));
  if (!partes.empty()) {
    Hallazgo& f = h.Anadir(Gravedad::nota, "pie_lineas", "con el pie compuesto",
                           (Enumerar(partes)) + ", con la línea base en la fila " +
                               std::to_string(hayEditorial ? e.base : a.base));
    if (hayEditorial) f.campos.emplace_back("editorial_fin", e.plumaX + e.ancho);
    if (hayAutor) f.campos.emplace_back("autor_inicio", a.plumaX), f.campos.emplace_back("autor_fin", a.plumaX + a.ancho);
  }
  if (hayEditorial && hayAutor && !e.texto.empty() && !a.texto.empty() && e.plumaX + e.ancho > a.plumaX) {
    const double fin = e.plumaX + e.ancho, solape = fin - a.plumaX;
    Hallazgo& f = h.Anadir(Gravedad::aviso, "editorial_choca_autor", "con la editorial encima del autor",
                           "la editorial acaba en x = " + Decimal(fin, 0) + " y se mete " + Px(solape) +
                               " en el autor, que empieza en x = " + Decimal(a.plumaX, 0) +
                               ": se dibujan uno sobre otro; acorte la editorial");
    f.campos.emplace_back("fin", fin);
    f.campos.emplace_back("inicio_autor", a.plumaX);
    f.campos.emplace_back("solape", solape);
    const long long y0 = std::min(e.hayTinta ? e.y0 : e.base - 75, a.hayTinta ? a.y0 : a.base - 54);
    const long long y1 = std::max(e.hayTinta ? e.y1 : e.base, a.hayTinta ? a.y1 : a.base);
    Rojo(f, {static_cast<long long>(a.plumaX), y0, static_cast<long long>(std::ceil(fin)), y1});
    Anclar(f, static_cast<long long>(a.plumaX) - 30, y0 - 40);
  }
  auto fuera = [&](const InformeLinea& l, bool hay, const Texto& t) {
    if (!hay) return;
    const double fin = l.plumaX + l.ancho;
    if (fin <= pagAncho) return;
    Hallazgo& f = h.Anadir(Gravedad::aviso, std::string(t.clave) + "_fuera_pagina",
                           std::string("con ") + t.nombre + (&t == &kEditorial ? " cortada" : " cortado") +
                               " en el borde",
                           std::string(t.nombre) + " acaba en x = " + Decimal(fin, 0) + " y se pierden " +
                               Px(fin - pagAncho) + " tras el borde derecho de la página; acorte " + t.nombre);
    f.campos.emplace_back("fin", fin);
    f.campos.emplace_back("cortado", fin - pagAncho);
    Rojo(f, {pagAncho - 12, l.hayTinta ? l.y0 : l.base - 60, pagAncho, l.hayTinta ? l.y1 : l.base});
    Anclar(f, pagAncho - 60, (l.hayTinta ? l.y0 : l.base) - 50);
  };
  fuera(e, hayEditorial, kEditorial);
  fuera(a, hayAutor, kAutor);
  // The bottom bar is painted over both.
  std::vector<std::string> bajo;
  std::vector<Valor> claves;
  Hallazgo f0;
  for (auto [l, hay, t] : {std::tuple{&e, hayEditorial, &kEditorial}, std::tuple{&a, hayAutor, &kAutor}}) {
    if (!hay || !l->hayTinta) continue;
    const Caja c = Interseccion(TintaDe(*l), kBarraAbajo);
    if (c.vacia()) continue;
    bajo.push_back(t->nombre);
    claves.emplace_back(t->clave);
    f0.marcas.push_back({Marca::rojo, c});
  }
  if (!bajo.empty()) {
    Hallazgo& f = h.Anadir(Gravedad::aviso, "pie_bajo_barra", "con el pie bajo la barra inferior",
                           "la barra inferior (filas 3488–3507) tapa los trazos bajos de " + Enumerar(bajo));
    f.campos.emplace_back("textos", Valor(std::move(claves)));
    f.marcas = f0.marcas;
    Anclar(f, f.marcas[0].caja.x0, f.marcas[0].caja.y0 - 40);
  }
}

// ---------------------------------------------------------------- picture

void RevisarImagen(const InformePortada& inf, const std::string& ruta, bool hayEditorial, bool hayAutor,
                   Hallazgos& h) {
  const InformeImagen& im = inf.imagen;
  const Caja visible{im.vx0, im.vy0, im.vx1, im.vy1};
  {
    Hallazgo& f = h.Anadir(Gravedad::nota, "imagen", "con imagen",
                           "la imagen " + Cita(ruta, 200) + " (" + im.formato + ", " + std::to_string(im.ancho) + " × " +
                               std::to_string(im.alto) + ") se dibuja sin escalar desde (" + std::to_string(im.x0) +
                               ", " + std::to_string(im.y0) + "); su hueco es de 2280 × 2188");
    f.campos.emplace_back("ruta", ruta);
    f.campos.emplace_back("formato", im.formato);
    f.campos.emplace_back("ancho", im.ancho);
    f.campos.emplace_back("alto", im.alto);
    f.campos.emplace_back("x", im.x0);
    f.campos.emplace_back("y", im.y0);
  }
  const long long w = visible.vacia() ? 0 : visible.x1 - visible.x0, hh = visible.vacia() ? 0 : visible.y1 - visible.y0;
  const long long columnas = im.ancho - w, filas = im.alto - hh;
  const double total = static_cast<double>(im.ancho) * im.alto;
  if (columnas > 0 || filas > 0) {
    const double oculto = total > 0 ? 100.0 * (1.0 - static_cast<double>(w) * static_cast<double>(hh) / total) : 0;
    std::vector<std::string> partes;
    if (columnas) partes.push_back(std::to_string(columnas) + " columnas a la derecha");
    if (filas) partes.push_back(std::to_string(filas) + " filas abajo");
    Hallazgo& f = h.Anadir(Gravedad::aviso, "imagen_cortada", "con la imagen cortada",
                           "la imagen de " + std::to_string(im.ancho) + " × " + std::to_string(im.alto) +
                               " no cabe en su hueco de 2280 × 2188: el borde de la página corta " + Enumerar(partes) +
                               "; se pierde el " + Decimal(oculto) + " % de la imagen; redúzcala a 2280 × 2188 como mucho");
    f.campos.emplace_back("columnas", columnas);
    f.campos.emplace_back("filas", filas);
    f.campos.emplace_back("oculto", oculto);
    if (columnas) Rojo(f, {pagAncho - 16, visible.y0, pagAncho, visible.y1});
    if (filas) Rojo(f, {visible.x0, pagAlto - 16, visible.x1, pagAlto});
    Anclar(f, columnas ? pagAncho - 70 : visible.x1 - 70, filas ? pagAlto - 90 : visible.y1 - 90);
  }
  // The foot and the bottom bar over the picture.
  const Caja bajoBarra = Interseccion(visible, kBarraAbajo);
  if (!bajoBarra.vacia()) {
    const long long f0 = bajoBarra.y0 - im.y0, f1 = bajoBarra.y1 - 1 - im.y0;
    Hallazgo& f = h.Anadir(Gravedad::aviso, "imagen_bajo_barra", "con la imagen bajo la barra inferior",
                           "la barra inferior tapa las filas " + Filas(f0, f1) + " de la imagen (columnas " +
                               Filas(bajoBarra.x0, bajoBarra.x1 - 1) + " de la página)");
    f.campos.emplace_back("filas", bajoBarra.y1 - bajoBarra.y0);
    f.campos.emplace_back("columnas", bajoBarra.x1 - bajoBarra.x0);
    Rojo(f, bajoBarra);
    Anclar(f, bajoBarra.x0 + 300, bajoBarra.y0 - 50);
  }
  std::vector<std::string> encima;
  std::vector<Valor> claves;
  if (hayEditorial && inf.editorial.hayTinta && !Interseccion(TintaDe(inf.editorial), visible).vacia())
    encima.push_back("la editorial"), claves.emplace_back("editorial");
  if (hayAutor && inf.autor.hayTinta && !Interseccion(TintaDe(inf.autor), visible).vacia())
    encima.push_back("el autor"), claves.emplace_back("autor");
  if (!encima.empty()) {
    Hallazgo& f = h.Anadir(Gravedad::nota, "pie_sobre_imagen", "con el pie sobre la imagen",
                           (Enumerar(encima)) + (encima.size() == 1 ? " se dibuja" : " se dibujan") +
                               " sobre la imagen: vea su contraste");
    f.campos.emplace_back("textos", Valor(std::move(claves)));
  }
  const double hueco = static_cast<double>(kHuecoImagen.x1 - kHuecoImagen.x0) * (kHuecoImagen.y1 - kHuecoImagen.y0);
  const double ocupa = 100.0 * static_cast<double>(w) * static_cast<double>(hh) / hueco;
  if (ocupa < 25) {
    Hallazgo& f = h.Anadir(Gravedad::nota, "imagen_pequena", "con una imagen pequeña",
                           "la imagen de " + std::to_string(im.ancho) + " × " + std::to_string(im.alto) +
                               " ocupa el " + Decimal(ocupa, ocupa < 1 ? 4 : 1) + " % de su hueco: queda blanco " +
                               Px(static_cast<double>(pagAncho - visible.x1)) + " a su derecha y " +
                               Px(static_cast<double>(pagAlto - visible.y1)) +
                               " debajo; use una imagen de unos 2280 × 2188");
    f.campos.emplace_back("ocupa", ocupa);
    f.campos.emplace_back("blanco_derecha", pagAncho - visible.x1);
    f.campos.emplace_back("blanco_abajo", pagAlto - visible.y1);
    Anclar(f, visible.x1 + 20, visible.y0 + 20);
  }
  if (im.translucido) {
    Hallazgo& f = h.Anadir(Gravedad::nota, "imagen_translucida", "con una imagen con transparencias",
                           "la imagen tiene píxeles transparentes o translúcidos: en ellos se ve la página blanca de debajo");
    f.campos.emplace_back("translucida", true);
    Anclar(f, visible.x0 + 20, visible.y0 + 60);
  }
}

// ---------------------------------------------------------------- glyphs

void RevisarGlifos(const InformeLinea* const* lineas, size_t n, const Texto& t, Hallazgos& h) {
  // Each character: how many times, and its bytes as the text has them
  // (empty for a control character, which the message names instead).
  std::map<char32_t, std::pair<int, std::string>> veces;
  std::vector<int> donde;
  Hallazgo f0;
  for (size_t i = 0; i < n; ++i) {
    bool aqui = false;
    const InformeLinea& l = *lineas[i];
    for (const CaracterAusente& a : l.ausentes) {
      if (!a.sinGlifo || a.invalido) continue;
      auto [it, nuevo] = veces.try_emplace(a.punto);
      const char32_t c = a.punto;
      if (nuevo && c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0))
        it->second.second = l.texto.substr(a.byte, LeerPunto(l.texto, a.byte).largo);
      ++it->second.first;
      aqui = true;
      if (a.x0 < a.x1 && f0.marcas.size() < 1000) f0.marcas.push_back({Marca::glifo, {a.x0, a.y0, a.x1, a.y1}});
    }
    if (aqui) donde.push_back(static_cast<int>(i + 1));
  }
  if (veces.empty()) return;
  std::vector<std::string> partes;
  std::vector<Valor> caracteres;
  for (const auto& [c, kv] : veces) {
    const auto& [k, visto] = kv;
    partes.push_back((visto.empty() ? std::string("el carácter de control ") : "«" + visto + "» ") + "(" + NombrePunto(c) + ")" +
                     (k > 1 ? " ×" + std::to_string(k) : ""));
    caracteres.push_back(Valor::Objeto({{"punto", NombrePunto(c)}, {"caracter", visto}, {"veces", k}}));
  }
  std::string donde_;
  if (n > 1) donde_ = ", en " + Lineas(donde);
  Hallazgo& f = h.Anadir(Gravedad::aviso, "glifo_ausente", "con caracteres que la fuente no tiene",
                         std::string(t.fuente) + " no tiene " + Enumerar(partes) + " " + t.del + donde_ +
                             ": se dibuja" + (caracteres.size() == 1 && veces.begin()->second.first == 1 ? "" : "n") +
                             " como la caja de glifo ausente; use una fuente que los tenga o cambie el texto");
  f.campos.emplace_back("respuesta", t.clave);
  f.campos.emplace_back("fuente", t.fuente);
  f.campos.emplace_back("caracteres", Valor(std::move(caracteres)));
  f.campos.emplace_back("lineas", Lista(donde));
  std::vector<Valor> cajas;
  for (const Marca& m : f0.marcas) cajas.push_back(Valor(std::vector<Valor>{m.caja.x0, m.caja.y0, m.caja.x1, m.caja.y1}));
  f.campos.emplace_back("cajas", Valor(std::move(cajas)));
  f.marcas = std::move(f0.marcas);
  if (!f.marcas.empty()) Anclar(f, f.marcas[0].caja.x0 - 10, f.marcas[0].caja.y0 - 100);
}

// ---------------------------------------------------------------- contrast and print

const char* FondoDe(const Caja& tinta, const InformePortada& inf) {
  const Caja visible{inf.imagen.vx0, inf.imagen.vy0, inf.imagen.vx1, inf.imagen.vy1};
  // A picture that failed or was not drawn left its visible box empty.
  if (!Interseccion(tinta, visible).vacia()) return "la imagen";
  const Caja enBanda = Interseccion(tinta, kBanda);
  if (enBanda.vacia()) return "la página blanca";
  if (tinta.y0 >= kBanda.y0 && tinta.y1 <= kBanda.y1) return "la banda";
  return "la banda y la página blanca";
}

struct LineaDeTexto {
  const InformeLinea* linea;
  const Texto* texto;
  int n;  // its number within its text, from 1
};

void RevisarContraste(const std::vector<LineaDeTexto>& lineas, const Lienzo& fondo, const InformePortada& inf,
                      Hallazgos& h) {
  std::vector<std::string> resumen;
  std::vector<Valor> valores;
  // The worst line of each text.
  std::map<std::string, std::pair<double, const LineaDeTexto*>> peor;
  std::vector<std::string> orden;
  std::map<std::string, std::vector<int>> bajas;
  for (const LineaDeTexto& lt : lineas) {
    const InformeLinea& l = *lt.linea;
    if (!l.hayTinta) continue;
    const Caja v = Interseccion(TintaDe(l), kPagina);
    if (v.vacia()) continue;
    const double r = ContrastePeorDecil(fondo, l.color, v.x0, v.y0, v.x1, v.y1);
    auto it = peor.find(lt.texto->clave);
    if (it == peor.end()) {
      orden.push_back(lt.texto->clave);
      peor[lt.texto->clave] = {r, &lt};
    } else if (r < it->second.first) {
      it->second = {r, &lt};
    }
    if (r < lt.texto->minimo) bajas[lt.texto->clave].push_back(lt.n);
  }
  for (const std::string& clave : orden) {
    const auto& [r, lt] = peor[clave];
    resumen.push_back(std::string(lt->texto->nombre) + " " + Decimal(r) + ":1 sobre " +
                      FondoDe(TintaDe(*lt->linea), inf));
    valores.push_back(Valor::Objeto({{"texto", clave}, {"contraste", r}, {"minimo", lt->texto->minimo}}));
  }
  if (!resumen.empty()) {
    Hallazgo& f = h.Anadir(Gravedad::nota, "contraste", "con el contraste medido",
                           "contraste (WCAG 2, el 10 % peor de los píxeles bajo cada línea): " + Enumerar(resumen));
    f.campos.emplace_back("textos", Valor(std::move(valores)));
  }
  for (const std::string& clave : orden) {
    if (!bajas.count(clave)) continue;
    const auto& [r, lt] = peor[clave];
    const Texto& t = *lt->texto;
    const InformeLinea& l = *lt->linea;
    const char* fondoDe = FondoDe(TintaDe(l), inf);
    std::string consejo = "elija otro color de portada";
    if (std::strcmp(fondoDe, "la imagen") == 0) consejo = "use una imagen más clara u oscura bajo el texto";
    if (&t == &kTitulo && std::strcmp(fondoDe, "la banda") != 0) consejo = "acorte el título para que quede en la banda";
    if (&t == &kSubtitulo && std::strcmp(fondoDe, "la página blanca") != 0) consejo = "acorte el subtítulo";
    Hallazgo& f = h.Anadir(Gravedad::aviso, std::string(t.clave) + "_contraste_bajo",
                           std::string("con ") + t.nombre + " poco legible",
                           std::string(t.nombre) + " se lee mal sobre " + fondoDe + ": contraste " + Decimal(r) +
                               ":1 en su línea " + std::to_string(lt->n) + " (el 10 % peor de sus píxeles), por debajo de " +
                               Decimal(t.minimo) + ":1; " + consejo);
    f.campos.emplace_back("contraste", r);
    f.campos.emplace_back("minimo", t.minimo);
    f.campos.emplace_back("linea", lt->n);
    f.campos.emplace_back("lineas", Lista(bajas[clave]));
    f.campos.emplace_back("fondo", fondoDe);
    Anclar(f, l.x0 - 130, l.y0);
  }
}

void RevisarBordes(const std::vector<LineaDeTexto>& lineas, Hallazgos& h) {
  std::vector<std::string> partes;
  std::vector<Valor> valores;
  Hallazgo f0;
  Caja primero;
  for (const LineaDeTexto& lt : lineas) {
    const InformeLinea& l = *lt.linea;
    if (!l.hayTinta) continue;
    const Caja v = Interseccion(TintaDe(l), kPagina);
    if (v.vacia()) continue;
    if (f0.marcas.empty()) primero = v;
    struct {
      const char* borde;
      long long distancia;
      Caja franja;
    } bordes[] = {
        {"izquierdo", v.x0, {0, 0, kMargenCorte, pagAlto}},
        {"derecho", pagAncho - v.x1, {pagAncho - kMargenCorte, 0, pagAncho, pagAlto}},
        {"superior", v.y0, {0, 0, pagAncho, kMargenCorte}},
        {"inferior", pagAlto - v.y1, {0, pagAlto - kMargenCorte, pagAncho, pagAlto}},
    };
    for (const auto& b : bordes) {
      if (b.distancia >= kMargenCorte) continue;
      std::string quien = std::string(lt.texto->nombre);
      if (lt.texto == &kTitulo || lt.texto == &kSubtitulo) quien = "la línea " + std::to_string(lt.n) + " " + lt.texto->del;
      if (partes.size() < 12) partes.push_back(quien + " a " + Px(static_cast<double>(b.distancia)) + " del borde " + b.borde);
      valores.push_back(Valor::Objeto(
          {{"texto", lt.texto->clave}, {"linea", lt.n}, {"borde", b.borde}, {"distancia", b.distancia}}));
      f0.marcas.push_back({Marca::rojo, Interseccion(v, b.franja)});
    }
  }
  if (partes.empty()) return;
  if (valores.size() > partes.size()) partes.push_back("otras " + std::to_string(valores.size() - partes.size()));
  Hallazgo& f = h.Anadir(Gravedad::aviso, "texto_cerca_borde", "con texto a menos de 3 mm del borde",
                         "texto a menos de 3 mm (35 px) del borde, donde el corte de la imprenta puede comérselo: " +
                             Enumerar(partes));
  f.campos.emplace_back("textos", Valor(std::move(valores)));
  f.marcas = std::move(f0.marcas);
  // In the left margin beside the first text near an edge, out of its way.
  if (!f.marcas.empty()) Anclar(f, std::min(f.marcas[0].caja.x0, primero.x0) - 130, f.marcas[0].caja.y0);
}

// ---------------------------------------------------------------- failures

void FalloDeFuente(const Fallo& fallo, const char* fuente, std::vector<Valor> usos, const std::string& para,
                   const Caja& donde, Hallazgos& h) {
  Hallazgo& f = h.Anadir(Gravedad::error, "fuente_no_carga", "con una fuente que no se carga",
                         std::string("la fuente ") + fuente + " (" + para + ") no se puede cargar: " +
                             Cita(fallo.texto, 400) + "; brenilla lo escribe en la salida de errores y acaba con estado 1; "
                             "ponga en " + fuente + " una fuente TrueType");
  f.campos.emplace_back("fuente", fuente);
  f.campos.emplace_back("usos", Valor(std::move(usos)));
  f.campos.emplace_back("texto", fallo.texto);
  f.campos.emplace_back("estado", 1);
  Anclar(f, donde.x0, donde.y0);
}

// ---------------------------------------------------------------- the steps

// The cover painted into `brenilla` step by step as brenilla paints it, each
// step reporting into `informe`.
struct Pintura {
  std::map<Paso, bool> hecho;                  // the step drew (its font or picture loaded)
  std::vector<std::pair<Paso, Fallo>> fallos;  // in the order brenilla meets them
  Lienzo fondo;                                // the page under the texts: white, the band, the picture
};

Resultado<Pintura> Pintar(const Respuestas& r, const std::string& fichImagen, InformePortada& informe,
                          bool paginaEntera) {
  Pintura p;
  PintarFondo();
  for (Paso paso : pasosPortada) {
    if (paso == Paso::imagen && fichImagen.empty()) {
      p.hecho[paso] = false;
    } else {
      Resultado<void> res = DarPaso(paso, fichImagen, r, &informe);
      p.hecho[paso] = res.ok();
      if (!res) p.fallos.emplace_back(paso, res.fallo());
      // A picture that fails may have drawn its first rows; it comes first,
      // so the page under it is the background again.
      if (paso == Paso::imagen && !res) PintarFondo();
    }
    if (paso == Paso::imagen) {
      // The page under the texts, kept for the contrast check. The texts'
      // reports do not depend on the pixels they are drawn over, so without a
      // whole cover to show they go onto a fresh page, untouched but where
      // they land, and the painted one is kept as it is instead of copied.
      Resultado<Lienzo> nueva = NuevoLienzo(pagAncho, pagAlto);
      if (!nueva) return nueva.fallo();
      if (paginaEntera) {
        p.fondo = std::move(*nueva);
        std::memcpy(p.fondo.pixeles.datos(), brenilla.pixeles.datos(), brenilla.pixeles.bytes());
      } else {
        p.fondo = std::move(brenilla);
        brenilla = std::move(*nueva);
      }
    }
  }
  return p;
}

// The steps' failures, each told once: the title and the subtitle share a font.
void RevisarFallos(const Pintura& p, const std::string& fichImagen, Hallazgos& h) {
  bool robotoDicho = false;
  auto hecho = [&](Paso paso) { return p.hecho.at(paso); };
  for (const auto& [paso, fallo] : p.fallos) {
    switch (paso) {
      case Paso::imagen: {
        Hallazgo& f = h.Anadir(Gravedad::error, "imagen_no_carga", "con una imagen que no se carga",
                               "la imagen " + Cita(fichImagen, 200) + " no se puede cargar: " + Cita(fallo.texto, 400) +
                                   "; brenilla lo escribe en la salida de errores y acaba con estado 1; "
                                   "use un PNG o un JPEG sano");
        f.campos.emplace_back("ruta", fichImagen);
        f.campos.emplace_back("texto", fallo.texto);
        f.campos.emplace_back("estado", 1);
        Anclar(f, kHuecoImagen.x0 + 40, kHuecoImagen.y0 + 40);
        break;
      }
      case Paso::titulo:
      case Paso::resumen: {
        if (robotoDicho) break;
        robotoDicho = true;
        std::vector<Valor> usos;
        if (!hecho(Paso::titulo)) usos.emplace_back("titulo");
        if (!hecho(Paso::resumen)) usos.emplace_back("subtitulo");
        const char* para = usos.size() == 2 ? "título y subtítulo" : hecho(Paso::titulo) ? "subtítulo" : "título";
        FalloDeFuente(fallo, fuenteTitulo, std::move(usos), para, {150, 600, 0, 0}, h);
        break;
      }
      case Paso::editorial:
        FalloDeFuente(fallo, fuenteEditorial, {Valor("editorial")}, "editorial", {140, 3300, 0, 0}, h);
        break;
      case Paso::autor:
        FalloDeFuente(fallo, fuenteAutor, {Valor("autor")}, "autor", {1652, 3300, 0, 0}, h);
        break;
      case Paso::barras:
        break;
    }
  }
  if (std::optional<Fallo> escritura = FalloAlEscribirPortada()) {
    Hallazgo& f = h.Anadir(Gravedad::error, "portada_no_se_escribe", "sin poder escribir brenilla.png",
                           "brenilla.png no se podría escribir aquí: " + Cita(escritura->texto, 400) +
                               "; brenilla lo escribe en la salida de errores y acaba con estado 1; "
                               "quite lo que estorba o dé permiso de escritura en la carpeta");
    f.campos.emplace_back("texto", escritura->texto);
    f.campos.emplace_back("estado", 1);
    Anclar(f, 100, 60);
  }
}

// Every line drawn, by text, in the cover's order.
struct Dibujadas {
  std::vector<LineaDeTexto> todas;
  std::map<std::string, std::vector<const InformeLinea*>> deTexto;  // by clave
};

Dibujadas LineasDibujadas(const InformePortada& inf, const Pintura& p) {
  Dibujadas d;
  auto anadir = [&](const InformeLinea& l, const Texto& t, size_t i) {
    d.todas.push_back({&l, &t, static_cast<int>(i + 1)});
    d.deTexto[t.clave].push_back(&l);
  };
  if (p.hecho.at(Paso::titulo))
    for (size_t i = 0; i < inf.titulo.lineas.size(); ++i) anadir(inf.titulo.lineas[i], kTitulo, i);
  if (p.hecho.at(Paso::resumen))
    for (size_t i = 0; i < inf.resumen.lineas.size(); ++i) anadir(inf.resumen.lineas[i], kSubtitulo, i);
  if (p.hecho.at(Paso::editorial)) anadir(inf.editorial, kEditorial, 0);
  if (p.hecho.at(Paso::autor)) anadir(inf.autor, kAutor, 0);
  return d;
}

// Errors first, then warnings, then notes, each in the order found; numbered;
// the first error is where brenilla stops.
void Ordenar(Revision& rev) {
  std::stable_sort(rev.hallazgos.begin(), rev.hallazgos.end(),
                   [](const Hallazgo& a, const Hallazgo& b) { return a.gravedad < b.gravedad; });
  bool primero = true;
  for (size_t i = 0; i < rev.hallazgos.size(); ++i) {
    Hallazgo& f = rev.hallazgos[i];
    f.n = static_cast<int>(i + 1);
    if (f.gravedad == Gravedad::error) {
      rev.estado = 2;
      f.campos.emplace_back("primero", primero);
      if (primero) f.mensaje += " (es el primer fallo con que se detendría brenilla)";
      primero = false;
    } else if (f.gravedad == Gravedad::aviso && rev.estado == 0) {
      rev.estado = 1;
    }
  }
}

}  // namespace

Resultado<Revision> Revisar(const Respuestas& r, bool paginaEntera) {
  Revision rev;
  Resultado<Lienzo> pagina = NuevoLienzo(pagAncho, pagAlto);
  if (!pagina) return pagina.fallo();
  brenilla = std::move(*pagina);
  colorTema = ElegirColorTema(r.color);
  Hallazgos h;

  RevisarRespuestas(r, h);
  const Eleccion eleccion = RevisarEleccion(h);
  Resultado<Pintura> pintura = Pintar(r, eleccion.fichImagen, rev.informe, paginaEntera);
  if (!pintura) return pintura.fallo();
  const Pintura& p = *pintura;
  RevisarFallos(p, eleccion.fichImagen, h);

  // The layout, from the steps' reports.
  const InformePortada& inf = rev.informe;
  if (p.hecho.at(Paso::titulo)) RevisarTitulo(inf.titulo, h);
  if (p.hecho.at(Paso::resumen)) RevisarSubtitulo(inf.resumen, h);
  RevisarPie(inf, p.hecho.at(Paso::editorial), p.hecho.at(Paso::autor), h);
  if (p.hecho.at(Paso::imagen))
    RevisarImagen(inf, eleccion.fichImagen, p.hecho.at(Paso::editorial), p.hecho.at(Paso::autor), h);
  const Dibujadas d = LineasDibujadas(inf, p);
  RevisarUtf8(r, d.deTexto, h);
  for (const Texto* t : {&kTitulo, &kSubtitulo, &kEditorial, &kAutor})
    if (auto it = d.deTexto.find(t->clave); it != d.deTexto.end())
      RevisarGlifos(it->second.data(), it->second.size(), *t, h);
  RevisarContraste(d.todas, p.fondo, inf, h);
  RevisarBordes(d.todas, h);
  h.Anadir(Gravedad::nota, "impresion", "con la nota de impresión",
           "la página es A4 a 300 ppp (2480 × 3508 px, 210 × 297 mm); el fichero no guarda su resolución: "
           "diga a la imprenta que la imprima a 300 ppp")
      .campos = {{"ppp", 300}, {"ancho_mm", 210}, {"alto_mm", 297}};

  rev.hallazgos = std::move(h.lista());
  Ordenar(rev);
  return rev;
}

std::string InformeTexto(const Revision& r) {
  std::string s;
  for (const Hallazgo& f : r.hallazgos)
    s += std::to_string(f.n) + ". " + NombreGravedad(f.gravedad) + ": " + f.mensaje + "\n";
  return s;
}

std::string InformeJson(const Revision& r) {
  std::string s = "[";
  for (size_t i = 0; i < r.hallazgos.size(); ++i) {
    const Hallazgo& f = r.hallazgos[i];
    std::vector<std::pair<std::string, Valor>> campos = {
        {"n", f.n}, {"clase", f.clase}, {"gravedad", NombreGravedad(f.gravedad)}, {"mensaje", f.mensaje},
        {"resumen", f.resumen}};
    campos.insert(campos.end(), f.campos.begin(), f.campos.end());
    s += i ? ",\n " : "\n ";
    EscribirJson(s, Valor::Objeto(std::move(campos)));
  }
  s += r.hallazgos.empty() ? "]\n" : "\n]\n";
  return s;
}
