/*
 * Starts threads that take no signals, and runs one callable on a team of them plus the caller,
 * which lends the callable by address and joins the team before giving its size.
 */
#include "base/hilo.h"

#include <algorithm>
#include <csignal>
#include <unistd.h>
#include <vector>

bool ArrancarHilo(pthread_t* hilo, void* (*hacer)(void*), void* dato) {
  pthread_attr_t atributos;
  if (pthread_attr_init(&atributos) != 0) return false;
  const long minimo = sysconf(_SC_THREAD_STACK_MIN);
  pthread_attr_setstacksize(&atributos, std::max(kPilaHilo, minimo > 0 ? static_cast<size_t>(minimo) : 0));
  sigset_t todas, antes;
  sigfillset(&todas);
  // A new thread inherits its creator's mask, so the block must stand before pthread_create;
  // afterwards the caller's own mask returns.
  pthread_sigmask(SIG_SETMASK, &todas, &antes);
  const bool hecho = pthread_create(hilo, &atributos, hacer, dato) == 0;
  pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  pthread_attr_destroy(&atributos);
  return hecho;
}

namespace {

void* Trabajar(void* trabajar) {
  (*static_cast<const std::function<void()>*>(trabajar))();
  return nullptr;
}

}  // namespace

int TrabajarEnHilos(int hilos, const std::function<void()>& trabajar) {
  std::vector<pthread_t> equipo;
  equipo.reserve(static_cast<size_t>(std::max(hilos - 1, 0)));
  for (int i = 1; i < hilos; ++i) {
    pthread_t h;
    if (!ArrancarHilo(&h, &Trabajar, const_cast<std::function<void()>*>(&trabajar))) break;
    equipo.push_back(h);
  }
  trabajar();
  // The joins keep `trabajar`, borrowed by address, alive for every thread.
  for (pthread_t h : equipo) pthread_join(h, nullptr);
  return static_cast<int>(equipo.size()) + 1;
}
