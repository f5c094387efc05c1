// The audio front. Until a driver can be opened there is none to close.
#include "kevo/kevo.h"

void kevo_close_audio(kevo_audio*) {}
