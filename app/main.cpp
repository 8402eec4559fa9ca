#include <cstdio>

#include "app/driver.hpp"

int main(int argc, char** argv) { return mstweight::runMstweight(argc, argv, stdout); }
