// The object drags, least form.
#include "editor/editor_drags.h"

void drag_editor_object() {}
