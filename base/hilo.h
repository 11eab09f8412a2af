// The program's own threads: POSIX threads, since std::jthread cannot be
// given a stack size.
#pragma once

#include <cstddef>
#include <functional>
#include <pthread.h>

// Every thread's stack. The deepest calls on them (the compressor, the
// decoders, which allocate what they need) take a few KB; the rest is room for
// the sanitizers' larger frames. One size for all, so that a joined thread's
// stack, which the C library keeps, serves the next thread.
inline constexpr size_t kPilaHilo = size_t{256} << 10;

// Starts hacer(dato) on a new thread with a stack of kPilaHilo bytes (or the
// system's least, if larger) and every signal blocked: a signal that ends the
// process is taken on the caller's thread. False when no thread could be had.
bool ArrancarHilo(pthread_t* hilo, void* (*hacer)(void*), void* dato);

// Runs trabajar() on up to `hilos` threads at once, the caller's among them,
// and returns once every one has returned: threads that cannot be had are
// done without, down to the caller's alone. `trabajar` shares the work out
// itself (a counter the threads take turns from, say). Gives how many ran it.
int TrabajarEnHilos(int hilos, const std::function<void()>& trabajar);
