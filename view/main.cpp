// fennowort: the colony in a window, with mouse and keyboard controls.
#include "view/app.h"

int main(int argc, char** argv) { return fennowort::runApp(argc, argv); }
