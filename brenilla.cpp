// brenilla: composes the front cover of a book as one PNG.
//
// The entry point: the dialogue, the composition and the closing line are
// brenilla's run (portada/programa.h), on the program's default composition.
#include <csignal>

#include "portada/programa.h"

namespace {

// The program's default composition: its page and its theme colour (set by
// the dialogue), alive for the whole run.
Composicion portada;

}  // namespace

int main() {
  // Messages whose reader has gone must not end the run, and a file-size
  // limit is a failed write ("file too large") that removes what was written.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return HacerPortada(portada);
}
