// Failures as values.
//
// Every operation that can fail gives back a Resultado: either its value or a
// Fallo carrying the exact text the program prints for it. The code that fails
// prints nothing; each program's run does. For the cover (portada/programa.cpp)
// that is in two places: the picture step prints the failures of finding the
// picture (the folder's) on the composition's output and the run ends there
// with status 1 and no cover, and the run prints every other failure on the
// composition's error stream, status 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

struct Fallo {
  std::string texto;  // printed as it stands, followed by one line feed
};

template <class T>
class [[nodiscard]] Resultado {
 public:
  Resultado(T valor) : v_(std::move(valor)) {}
  Resultado(Fallo fallo) : v_(std::move(fallo)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const Fallo& fallo() const { return std::get<1>(v_); }

 private:
  std::variant<T, Fallo> v_;
};

template <>
class [[nodiscard]] Resultado<void> {
 public:
  Resultado() = default;
  Resultado(Fallo fallo) : f_(std::move(fallo)) {}

  bool ok() const { return !f_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Fallo& fallo() const { return *f_; }

 private:
  std::optional<Fallo> f_;
};

// The system's reason for errno value `err`, as the program writes it: the C
// library's message with its first letter in lower case ("no such file or
// directory", "is a directory", "permission denied").
std::string RazonSistema(int err);

// A file-system failure: the operation ("open", "read", "readdirent", "lstat",
// "write"), a blank, the path as the program gave it, ": " and the reason.
Fallo FalloSistema(std::string_view operacion, std::string_view ruta, int err);
