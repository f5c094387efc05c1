// The accepted sets of the seven shared bike shape files. The first is the
// default set of the game data (tests check it against the generator's
// shapes); the others have no distinct set yet and repeat it.
#include "sim/collision_shapes.h"

const char* const fixed_shape_digests[3] = {
    "747129dd3644b576c090ccf4010fd4734bf28d96",
    "747129dd3644b576c090ccf4010fd4734bf28d96",
    "747129dd3644b576c090ccf4010fd4734bf28d96",
};
