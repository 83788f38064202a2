// Writes a complete scene directory for the sled program from a seed.
#include "scenegen/scenegen.h"

int main(int argc, char** argv) {
    return RunSnowScene(argc, argv);
}
