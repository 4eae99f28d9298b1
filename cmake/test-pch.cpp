// The source of vardelin_test_pch, the target that builds the test programs' precompiled
// header (cmake/VardelinTest.cmake); the program itself is never run.
