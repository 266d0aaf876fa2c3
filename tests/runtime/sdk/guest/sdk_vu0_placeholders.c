/* The VU0 program needs no SDK group beyond sprintf and puts. */
