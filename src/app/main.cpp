/*
 * Passes RunSnowsled's result on as the exit status.
 */
#include "app/driver.h"

int main(int argc, char** argv) {
    return RunSnowsled(argc, argv);
}
