/* Evolution's own client reading this month's events, the peer of the calendar card's first read: the
 * source registry opened, every enabled calendar connected without waiting for a connected state (as
 * Evolution's own programs open a local calendar), and each calendar's occurrences of this month
 * generated. Prints the seconds from opening the registry to the last calendar's occurrences, the
 * calendars read and the occurrences found, on one line: "<seconds> <calendars> <occurrences>".
 * Exits 1 when the registry cannot be opened. */

#include <libecal/libecal.h>

#include <stdio.h>
#include <time.h>

static gboolean countOccurrence(
    ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable* cancellable, GError** error)
{
    (void)component;
    (void)start;
    (void)end;
    (void)cancellable;
    (void)error;
    ++*(unsigned*)data;
    return TRUE;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(void)
{
    const double started = now();
    GError* error = NULL;
    ESourceRegistry* registry = e_source_registry_new_sync(NULL, &error);
    if (!registry) {
        fprintf(stderr, "no source registry: %s\n", error ? error->message : "unknown");
        return 1;
    }
    const time_t today = time(NULL);
    struct tm month;
    localtime_r(&today, &month);
    month.tm_mday = 1;
    month.tm_hour = month.tm_min = month.tm_sec = 0;
    month.tm_isdst = -1;
    const time_t monthStart = mktime(&month);
    month.tm_mon += 1;
    const time_t monthEnd = mktime(&month);

    unsigned calendars = 0;
    unsigned occurrences = 0;
    GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
    for (GList* item = sources; item; item = item->next) {
        EClient* client
            = e_cal_client_connect_sync(E_SOURCE(item->data), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, -1, NULL, NULL);
        if (!client) {
            continue;
        }
        e_cal_client_generate_instances_sync(
            E_CAL_CLIENT(client), monthStart, monthEnd, NULL, countOccurrence, &occurrences);
        ++calendars;
        g_object_unref(client);
    }
    const double seconds = now() - started;
    g_list_free_full(sources, g_object_unref);
    g_object_unref(registry);
    printf("%.6f %u %u\n", seconds, calendars, occurrences);
    return 0;
}
