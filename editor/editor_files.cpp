// The editor's files, least form.
#include "editor/editor_files.h"

void read_edinfo() {}
int write_edinfo() { return 1; }
void export_track_pov() {}
