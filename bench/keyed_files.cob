      * The GnuCOBOL peer of bench_keyed_files: an ORGANIZATION INDEXED
      * file of 100-byte records with 10-byte keys. Loads the records of
      * KB_RECORDS (one a line) with WRITE, reads back the keys of
      * KB_PROBES (one a line) with READ KEY, then reads the whole file
      * in key order; every record read goes to KB_OUTPUT.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. KEYEDBENCH.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT IDX ASSIGN TO WS-IDX-NAME
               ORGANIZATION INDEXED ACCESS DYNAMIC
               RECORD KEY IDX-KEY FILE STATUS WS-STATUS.
           SELECT RECS ASSIGN TO WS-RECS-NAME
               ORGANIZATION LINE SEQUENTIAL.
           SELECT PROBES ASSIGN TO WS-PROBES-NAME
               ORGANIZATION LINE SEQUENTIAL.
           SELECT OUTF ASSIGN TO WS-OUT-NAME
               ORGANIZATION LINE SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  IDX.
       01  IDX-REC.
           05 IDX-KEY          PIC X(10).
           05 IDX-DATA         PIC X(90).
       FD  RECS.
       01  RECS-REC            PIC X(100).
       FD  PROBES.
       01  PROBES-REC          PIC X(10).
       FD  OUTF.
       01  OUT-REC             PIC X(100).
       WORKING-STORAGE SECTION.
       01  WS-IDX-NAME         PIC X(256).
       01  WS-RECS-NAME        PIC X(256).
       01  WS-PROBES-NAME      PIC X(256).
       01  WS-OUT-NAME         PIC X(256).
       01  WS-STATUS           PIC XX.
       01  WS-EOF              PIC X VALUE "N".
       PROCEDURE DIVISION.
           ACCEPT WS-IDX-NAME FROM ENVIRONMENT "KB_INDEXED"
           ACCEPT WS-RECS-NAME FROM ENVIRONMENT "KB_RECORDS"
           ACCEPT WS-PROBES-NAME FROM ENVIRONMENT "KB_PROBES"
           ACCEPT WS-OUT-NAME FROM ENVIRONMENT "KB_OUTPUT"
           OPEN OUTPUT IDX
           OPEN INPUT RECS
           PERFORM UNTIL WS-EOF = "Y"
               READ RECS
                   AT END MOVE "Y" TO WS-EOF
                   NOT AT END
                       MOVE RECS-REC TO IDX-REC
                       WRITE IDX-REC
                           INVALID KEY DISPLAY "DUPLICATE " IDX-KEY
                       END-WRITE
               END-READ
           END-PERFORM
           CLOSE RECS IDX
           OPEN INPUT IDX PROBES
           OPEN OUTPUT OUTF
           MOVE "N" TO WS-EOF
           PERFORM UNTIL WS-EOF = "Y"
               READ PROBES
                   AT END MOVE "Y" TO WS-EOF
                   NOT AT END
                       MOVE PROBES-REC TO IDX-KEY
                       READ IDX KEY IS IDX-KEY
                           INVALID KEY DISPLAY "MISSING " IDX-KEY
                           NOT INVALID KEY WRITE OUT-REC FROM IDX-REC
                       END-READ
               END-READ
           END-PERFORM
           MOVE LOW-VALUES TO IDX-KEY
           START IDX KEY IS NOT LESS THAN IDX-KEY
           MOVE "N" TO WS-EOF
           PERFORM UNTIL WS-EOF = "Y"
               READ IDX NEXT RECORD
                   AT END MOVE "Y" TO WS-EOF
                   NOT AT END WRITE OUT-REC FROM IDX-REC
               END-READ
           END-PERFORM
           CLOSE IDX PROBES OUTF
           STOP RUN.
