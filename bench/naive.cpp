// The naive way, for comparison: stream extraction into an int.
#include <fstream>
#include <iostream>

int main() {
    std::ifstream fp("data.txt");
    long long data[101] = {};
    int x;
    while (fp >> x)
        if (x >= 0 && x <= 100) ++data[x];
    for (int v = 0; v <= 100; ++v)
        if (data[v] > 0) std::cout << v << " : " << data[v] << '\n';
}
