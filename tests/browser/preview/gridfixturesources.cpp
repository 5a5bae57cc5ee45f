// The grid tests' fixture serves the content view tests too: one definition, built into both programs.
#include "browser/grid/gridfixture.cpp"
