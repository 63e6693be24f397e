// fennowort: the colony in a window, with mouse and keyboard controls.
#include "platform/standard_streams.h"
#include "view/app.h"

int main(int argc, char** argv)
{
    fennowort::holdStandardStreamsOpen();
    return fennowort::runApp(argc, argv);
}
