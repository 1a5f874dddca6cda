      * The peer of bench_array_builtins: the sum of a table of COMP-3
      * values, the FIXED DECIMAL(15,2) array that the array SUM
      * reduces. GnuCOBOL 3.1 takes no ALL subscript in FUNCTION SUM,
      * so the table is summed by ADD in a PERFORM over its rows.
      * Arguments: passes, rows, the input file of the values (8 bytes
      * each), the output file for the sum (16 bytes), and an unused
      * mask. Each pass sums the whole table again.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ARRAY-SUM.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT IN-FILE ASSIGN TO IN-NAME
               ORGANIZATION IS SEQUENTIAL.
           SELECT OUT-FILE ASSIGN TO OUT-NAME
               ORGANIZATION IS SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD IN-FILE.
       01 IN-REC PIC X(8).
       FD OUT-FILE.
       01 OUT-REC PIC X(16).
       WORKING-STORAGE SECTION.
       01 IN-NAME PIC X(256).
       01 OUT-NAME PIC X(256).
       01 ARG PIC X(32).
       01 MASK PIC X(11).
       01 PASSES PIC S9(9) COMP-5.
       01 ROWS PIC S9(9) COMP-5.
       01 P PIC S9(9) COMP-5.
       01 J PIC S9(9) COMP-5.
       01 SG.
          05 S PIC S9(29)V99 COMP-3.
       01 T.
          05 VG OCCURS 1000000 TIMES.
             10 V PIC S9(13)V99 COMP-3.
       PROCEDURE DIVISION.
           ACCEPT ARG FROM ARGUMENT-VALUE
           COMPUTE PASSES = FUNCTION NUMVAL(ARG)
           ACCEPT ARG FROM ARGUMENT-VALUE
           COMPUTE ROWS = FUNCTION NUMVAL(ARG)
           ACCEPT IN-NAME FROM ARGUMENT-VALUE
           ACCEPT OUT-NAME FROM ARGUMENT-VALUE
           ACCEPT MASK FROM ARGUMENT-VALUE
           OPEN INPUT IN-FILE
           PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
              READ IN-FILE INTO VG(J)
           END-PERFORM
           CLOSE IN-FILE
           MOVE 0 TO S
           PERFORM VARYING P FROM 1 BY 1 UNTIL P > PASSES
              MOVE 0 TO S
              PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
                 ADD V(J) TO S
              END-PERFORM
           END-PERFORM
           OPEN OUTPUT OUT-FILE
           WRITE OUT-REC FROM SG
           CLOSE OUT-FILE
           STOP RUN.
