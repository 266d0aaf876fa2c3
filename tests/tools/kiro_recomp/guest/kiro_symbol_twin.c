/* A function whose name a data object of kiro_symbol_data.c bears too, and a name that is only data. */
unsigned sym_only_data[2] = {7, 9};

unsigned sym_twin(unsigned a)
{
    return a * 3 + 1 + sym_only_data[a & 1];
}
