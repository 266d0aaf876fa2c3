#pragma once
// Fills the PACKED, A+D and per-type vertex tables of a GSState.

class GSState;

void gs_fill_handler_tables(GSState& s);
