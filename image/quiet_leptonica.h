// quiet_leptonica.h - Leptonica kept from standard error.
//
// Leptonica reports what it does (and what it refuses) on standard error;
// nothing below a front end prints, so every caller of Leptonica outside the
// decoders (which silence the other libraries too) calls this first.
#ifndef LUMIRO_IMAGE_QUIET_LEPTONICA_H
#define LUMIRO_IMAGE_QUIET_LEPTONICA_H

namespace lumiro {

// Sets Leptonica's severity to none and drops what it prints whatever the
// severity.  Once a process; any thread may call it.
void SilenceLeptonica();

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_QUIET_LEPTONICA_H
