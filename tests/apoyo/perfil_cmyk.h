// ICC profiles made by LittleCMS for the tests: a small CMYK output profile
// of its own (no printer's, but one that converts like one), and the paths
// where Debian ships a real one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A CMYK output profile ('prtr', CMYK data, Lab PCS, version 4) whose
// tables are a plain ink model sampled on a 9-point grid: C, M, Y from the
// colour's complement, K from its darkness; perceptual tables only, which
// the other intents fall back to. About 45 KB.
std::vector<uint8_t> PerfilCmykDePrueba();

// The sRGB profile, a display ('mntr') profile: not one for the printer.
std::vector<uint8_t> PerfilSrgbDePrueba();

// Ghostscript's CMYK output profile where Debian installs it (libgs-common
// on Debian 12 and 13, /usr/share/color/icc/ghostscript/), else in
// Ghostscript's versioned folder; empty when neither is there.
std::string PerfilCmykDeGhostscript();
