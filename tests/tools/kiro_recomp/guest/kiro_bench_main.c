/* The guest build of the benchmark: the host calls bench_run directly. */
unsigned bench_run(unsigned rounds);

int main(void)
{
    return (int)bench_run(1);
}
