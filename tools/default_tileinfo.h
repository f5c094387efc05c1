// The default data set's tile information file: the ground types of a
// motocross track with their grip, drag, spray and rut settings.
#pragma once

// The whole "tileinfo" text, one statement a line.
const char* default_tileinfo_text();
