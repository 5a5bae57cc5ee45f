// The grid tests' fixture serves the preview tests too: one definition for this whole program.
#include "browser/grid/gridfixture.cpp"
