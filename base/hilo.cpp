#include "base/hilo.h"

#include <algorithm>
#include <csignal>
#include <unistd.h>

bool ArrancarHilo(pthread_t* hilo, void* (*hacer)(void*), void* dato) {
  pthread_attr_t atributos;
  if (pthread_attr_init(&atributos) != 0) return false;
  const long minimo = sysconf(_SC_THREAD_STACK_MIN);
  pthread_attr_setstacksize(&atributos, std::max(kPilaHilo, minimo > 0 ? static_cast<size_t>(minimo) : 0));
  sigset_t todas, antes;
  sigfillset(&todas);
  pthread_sigmask(SIG_SETMASK, &todas, &antes);
  const bool hecho = pthread_create(hilo, &atributos, hacer, dato) == 0;
  pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  pthread_attr_destroy(&atributos);
  return hecho;
}
