/* Reads the screen's pixels for the real-desktop suite, in one short process (ImageMagick's
 * `import` took about half a second of CPU time for each look, and cases poll their looks):
 *
 *   x11-pixels sum X Y WIDTH HEIGHT    a checksum of that part of the screen (root coordinates),
 *                                      to tell whether two states draw the same
 *   x11-pixels ink X Y WIDTH HEIGHT    how many of its pixels are not its most common colour
 *   x11-pixels png FILE                the whole screen as a PNG file (a case's record)
 *
 * A region is cut to the screen's edges. Exit status 0 when it printed or wrote, 1 when the
 * display cannot be read, the region lies wholly off the screen or the file cannot be written, 2
 * for a wrong call. */
#include "wm-common.h"

#include <X11/Xutil.h>
#include <png.h>

#include <stdint.h>
#include <string.h>

static int Number(const char* text, int* value) {
    char* end = NULL;
    const long n = strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < -100000 || n > 100000)
        return 0;
    *value = (int)n;
    return 1;
}

/* The pixel at (x, y) as 0xRRGGBB. */
static uint32_t Rgb(XImage* image, int x, int y) {
    const unsigned long p = XGetPixel(image, x, y);
    const unsigned r = (unsigned)((p & image->red_mask) * 255 / image->red_mask);
    const unsigned g = (unsigned)((p & image->green_mask) * 255 / image->green_mask);
    const unsigned b = (unsigned)((p & image->blue_mask) * 255 / image->blue_mask);
    return (r << 16) | (g << 8) | b;
}

/* 64-bit FNV-1a over the region's pixels, row by row. */
static void PrintSum(XImage* image) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const uint32_t rgb = Rgb(image, x, y);
            for (int i = 0; i < 3; ++i) {
                h ^= (rgb >> (8 * i)) & 0xff;
                h *= 0x100000001b3ull;
            }
        }
    printf("%016llx\n", (unsigned long long)h);
}

static int ByColour(const void* a, const void* b) {
    const uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
    return x < y ? -1 : x > y;
}

static int PrintInk(XImage* image) {
    const size_t n = (size_t)image->width * (size_t)image->height;
    uint32_t* colours = malloc(n * sizeof *colours);
    if (!colours)
        return 1;
    size_t k = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            colours[k++] = Rgb(image, x, y);
    qsort(colours, n, sizeof *colours, ByColour);
    size_t most = 0;
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j < n && colours[j] == colours[i])
            ++j;
        if (j - i > most)
            most = j - i;
        i = j;
    }
    free(colours);
    printf("%zu\n", n - most);
    return 0;
}

static int WritePng(XImage* image, const char* path) {
    FILE* file = fopen(path, "wb");
    if (!file) {
        perror(path);
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    unsigned char* row = malloc((size_t)image->width * 3);
    int status = 1;
    if (png && info && row && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, (png_uint_32)image->width, (png_uint_32)image->height, 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                const uint32_t rgb = Rgb(image, x, y);
                row[3 * x] = (unsigned char)(rgb >> 16);
                row[3 * x + 1] = (unsigned char)(rgb >> 8);
                row[3 * x + 2] = (unsigned char)rgb;
            }
            png_write_row(png, row);
        }
        png_write_end(png, NULL);
        status = 0;
    }
    free(row);
    png_destroy_write_struct(&png, &info);
    if (fclose(file) != 0)
        status = 1;
    return status;
}

int main(int argc, char** argv) {
    const int isPng = argc == 3 && strcmp(argv[1], "png") == 0;
    int x = 0, y = 0, w = 0, h = 0;
    if (!isPng &&
        (argc != 6 || (strcmp(argv[1], "sum") != 0 && strcmp(argv[1], "ink") != 0) ||
         !Number(argv[2], &x) || !Number(argv[3], &y) || !Number(argv[4], &w) ||
         !Number(argv[5], &h) || w <= 0 || h <= 0)) {
        fprintf(stderr, "usage: x11-pixels sum|ink X Y WIDTH HEIGHT\n"
                        "       x11-pixels png FILE\n");
        return 2;
    }
    Display* display = OpenNotingErrors("x11-pixels");
    if (!display)
        return 1;
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    if (isPng) {
        w = attributes.width;
        h = attributes.height;
    } else {
        /* The part of the region on the screen, as `import -crop` took it. */
        if (x < 0) {
            w += x;
            x = 0;
        }
        if (y < 0) {
            h += y;
            y = 0;
        }
        if (x + w > attributes.width)
            w = attributes.width - x;
        if (y + h > attributes.height)
            h = attributes.height - y;
        if (w <= 0 || h <= 0) {
            fprintf(stderr, "x11-pixels: the region lies off the %dx%d screen\n",
                    attributes.width, attributes.height);
            XCloseDisplay(display);
            return 1;
        }
    }
    XImage* image = XGetImage(display, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    XSync(display, False);
    int status = 1;
    if (image && !g_failed) {
        if (isPng)
            status = WritePng(image, argv[2]);
        else if (strcmp(argv[1], "sum") == 0) {
            PrintSum(image);
            status = 0;
        } else
            status = PrintInk(image);
    } else
        fprintf(stderr, "x11-pixels: the screen could not be read\n");
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    return status;
}
