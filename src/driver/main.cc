/*
 * Hands the arguments to runProcess and returns its status.
 */
#include "driver/run.h"

int main(int argc, char** argv) {
  return tavornik::runProcess(argc, argv);
}
