// The ghost rule: which riders are solid to each other online. Least form:
// nobody is ever off course.
#pragma once

struct bike;

int is_rider_off_course(const bike& b, int gate);
