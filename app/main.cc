#include "app/driver.h"

int main(int argc, char** argv) { lumvar::RunProgram(argc, argv); }
