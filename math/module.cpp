// RBMATH: math and date and time services. Its routines arrive with the math issues.
